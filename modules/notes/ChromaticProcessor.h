#pragma once
// The rack processor "Chromatic": one ChromaticModule on the processor's own module API.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class ChromaticModule;

class ChromaticProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Chromatic";
    static constexpr const char* kDescription = "Don't bend notes, for pianos/organs";

    ChromaticProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    ChromaticModule& Module();
};
