#pragma once
// The rack processor of the "Mixer" module; its description is empty.

#include "modules/framework/ModuleHostProcessor.h"

#include <memory>

struct LoadData;
namespace Mixer
{
class MixerModule;
}

class MixerProcessor : public ModuleHostProcessor
{
public:
    MixerProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    Mixer::MixerModule& Module();
};

// The factory row's maker.
std::shared_ptr<Processor2> MakeMixerProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
