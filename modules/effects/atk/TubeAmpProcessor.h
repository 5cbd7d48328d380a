#pragma once
// The rack processor behind "Tube Amp" and "Tube Amp (HQ)": both give the same triode pre-amp.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class PreAmpModule;

class TubeAmpProcessor : public ModuleHostProcessor
{
public:
    TubeAmpProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
    PreAmpModule& Module();
};
