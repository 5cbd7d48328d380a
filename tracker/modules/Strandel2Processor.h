#pragma once
// The rack processor of the guitar tracker (rows "Strandel 2" and "Strandel 3").
#include "modules/framework/ModuleHostProcessor.h"
#include "tracker/modules/Strandel2Module.h"

#include <string>

class Strandel2Processor : public ModuleHostProcessor
{
public:
    Strandel2Processor(ModuleAPI& hostApi, int hostId, bool threaded);
    Strandel2Module& Module() { return *static_cast<Strandel2Module*>(GetModule()); }

    // Threaded when the setting "threading" says "multithreading", except in the small edition's
    // patch, whose rack is meant to run on one core.
    static bool WantsThread(const std::string& threadingSetting, const std::string& patchPathOrName);
};

// The factory rows' maker: threaded from the host's setting and current patch.
Strandel2Processor* MakeStrandel2Processor(ModuleAPI& hostApi, int hostId);
