#pragma once
// The rack processors of the media players: "Backing Track" (rows "Backing Track" and "Media
// Player") and "Backing Loop" (its row, and plug-in descriptions of the format "LOOP").

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class BackingMediaModule;
class LoopMediaModule;
class VoderirEngine;

class BackingTrackProcessor : public ModuleHostProcessor
{
public:
    BackingTrackProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId, const LoadData& data);
    BackingMediaModule& Module();
};

class BackingLoopProcessor : public ModuleHostProcessor
{
public:
    BackingLoopProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId, const LoadData& data);
    BackingLoopProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId, const juce::File& loop);
    LoopMediaModule& Module();
};
