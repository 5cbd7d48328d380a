#pragma once
#include "engine/Processor2Defaults.h"

// Common base of the engine and the player: default bodies for the processor interface, and two
// operations of its own.
class VoderirActor : public Processor2Defaults<Processor2>
{
public:
    std::string GetName() override { return "actor"; }
    int GetNumPrograms() override { return 1; }
    std::string GetProgramName(int) override { return "default"; }
    void SetCurrentProgram(int) override {}
    int GetNumParameters() override { return 0; }
    std::string GetParameterName(int) override { return {}; }
    double GetParameter(int) override { return 0.0; }
    void SetParameter(int, double) override {}
    bool ReservedFlag25() override { return false; }
    bool ReservedFlag26() override { return false; }

    virtual float ReservedValue27() { return 1.0f; }                      // 27
    virtual void* ReservedHook28(void*, void*, void*) { return nullptr; } // 28
};
