#pragma once
// The rack processors "Looper" and "LiveTrack", each hosting one module of the looper family.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;

class LooperProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Looper";
    LooperProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
};

class LiveTrackProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "LiveTrack";
    LiveTrackProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
};
