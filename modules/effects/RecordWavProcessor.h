#pragma once
// The rack processor of the "Record Wav" module; it takes no load data.

#include "modules/effects/RecordWavModule.h"
#include "modules/framework/ModuleHostProcessor.h"

class RecordWavProcessor : public ModuleHostProcessor
{
public:
    RecordWavProcessor(ModuleAPI& hostApi, int hostId, RecordWavModule::Clock clock = &RecordWavModule::LocalTime);

    RecordWavModule& Module();
};
