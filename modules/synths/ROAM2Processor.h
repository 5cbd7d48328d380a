#pragma once
// The rack processor of the model-based instruments: one ROAM2Module for the instrument key of
// its factory type ("Clarinet MOD" plays the key "Clarinet").

#include "modules/framework/ModuleHostProcessor.h"

#include <string>

class ROAM2Module;
struct LoadData;

class ROAM2Processor : public ModuleHostProcessor
{
public:
    // typeName is one of the factory types below; its key picks the model.
    ROAM2Processor(ModuleAPI& hostApi, int hostId, const char* typeName, const LoadData& data);

    // The instrument key of a factory type ("Horn MOD" is "French Horn"), or null.
    static const char* KeyForType(const juce::String& typeName);

    ROAM2Module& Module();
};
