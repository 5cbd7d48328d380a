#pragma once
// The rack processors of the step-grid modules: each builds its module on the processor's own
// module API under the module's type name.

#include "modules/framework/ModuleHostProcessor.h"
#include "modules/notes/ArpeggiatorModule.h"
#include "modules/notes/SequencerModule.h"
#include "modules/notes/ShredderModule.h"

template <typename GridModule>
class GridModuleProcessor : public ModuleHostProcessor
{
public:
    GridModuleProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
        : ModuleHostProcessor(hostApi, GridModule::kName, GridModule::kName, hostId)
    {
        BuildModule<GridModule>(data);
    }

    GridModule& Module() { return *static_cast<GridModule*>(GetModule()); }
};

class SequencerProcessor final : public GridModuleProcessor<SequencerModule>
{
public:
    using GridModuleProcessor::GridModuleProcessor;
};

class ArpeggiatorProcessor final : public GridModuleProcessor<ArpeggiatorModule>
{
public:
    using GridModuleProcessor::GridModuleProcessor;
};

class ShredderProcessor final : public GridModuleProcessor<ShredderModule>
{
public:
    using GridModuleProcessor::GridModuleProcessor;
};
