#pragma once
// A named rack processor with its own module API, an optional hosted module and optional native
// callbacks (an external module library fills the first two). Adds the last three rack operations.

#include "modules/framework/Effect.h"
#include "modules/framework/VidoduModule.h"

#include <memory>
#include <string>
#include <vector>

class ModuleAPI;
class VoderirModule;
class ScriptedProcessor;

namespace juce { class DynamicLibrary; }

// The native callback table; each may be missing.
struct ScriptedCallbacks
{
    static constexpr int kCount = 31;

    CreateVidoduModuleFunction create = nullptr;
    DestroyVidoduModuleFunction destroy = nullptr;
    void (*prepare)(VidoduModule* module, bool flag, double rate, int channels, int& a, int& b, double& c) = nullptr;
    void* (*descriptionVariant)() = nullptr;
    const char* (*parameterName)(int index) = nullptr; // null after the last
    double (*getParameter)(int index) = nullptr;
    void (*parameterText)(int index, char* text, int& length, char* label) = nullptr;
    void (*setParameter)(int index, double value) = nullptr;
    int (*numPrograms)(ScriptedProcessor* processor) = nullptr;
    const char* (*programName)(int index) = nullptr;
    void (*setProgram)(int index) = nullptr;
    bool (*threeValues)(float& a, float& b, float& c) = nullptr;
    int (*rows)(int columns) = nullptr;
    void* unused[kCount - 13] = {};
};

static_assert(sizeof(ScriptedCallbacks) == ScriptedCallbacks::kCount * sizeof(void*));

class ScriptedProcessor : public Effect
{
public:
    // moduleApi becomes the processor's own module API (the module's view of the host).
    ScriptedProcessor(int processorKind, juce::String identifier, juce::String displayName,
                      std::unique_ptr<ModuleAPI> moduleApi);
    ~ScriptedProcessor() override;

    int GetNumPrograms() override;
    std::string GetProgramName(int index) override;
    std::string GetCurrentProgramName() override { return currentProgramName; }
    void SetCurrentProgram(int index) override;
    int GetNumParameters() override { return int(parameterNames.size()); }
    void GroupParameters(int columns, std::vector<int>& layout) override;
    std::string GetParameterName(int index) override;
    double GetParameter(int index) override;
    void SetParameter(int index, double value) override;
    std::string GetParameterText(int index) override;

    bool LoadBinary(const uint8_t* bytes, int size) override;
    void SaveBinary(ByteBuffer& out) override;
    void SetSampleRate(double rate, int blockSize) override;
    bool ReservedTriple49(float& a, float& b, float& c) override;
    int GetParameterRows(int columns) override;
    void GetDescription(juce::PluginDescription& description) override;

    virtual void Initialise();                                                          // 54
    virtual bool ShouldProcess(bool switchedOff) { return !switchedOff; }               // 55
    virtual int GetCategory() { return 1; }                                             // 56

    // Attaches the hosted module; the processor owns it from now on.
    void SetModule(VoderirModule* newModule) { module = newModule; }
    VoderirModule* GetModule() const { return module; }
    ModuleAPI& GetModuleAPI() { return *moduleApi; }
    double GetRate() const { return rate; }
    const ScriptedCallbacks& GetCallbacks() const { return callbacks; }

    static constexpr int kMaxSavedParameters = 130;
    static constexpr int kMaxParameterNames = 10000; // a name list that never ends stops here

protected:
    std::unique_ptr<ModuleAPI> moduleApi;
    ScriptedCallbacks callbacks;
    VoderirModule* module = nullptr;
    juce::String scriptPath;
    bool moduleFlag = false; // handed to the module's sample-rate call
    double rate = 64100.0;
    std::unique_ptr<juce::DynamicLibrary> library;
    std::vector<std::string> parameterNames;
    std::string currentProgramName;
};
