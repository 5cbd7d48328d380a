#pragma once
// The rack processor of the Test synth: one StringsModule on the processor's own module API.

#include "modules/framework/ModuleHostProcessor.h"

#include <memory>

class StringsModule;

class StringsProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Test Synth";

    StringsProcessor(ModuleAPI& hostApi, int hostId);

    // The factory's maker for the row "Test Synth".
    static std::shared_ptr<StringsProcessor> Make(ModuleAPI& hostApi, int hostId);

    StringsModule& Module();
};
