#pragma once
// An effect whose sound-specific behaviour comes from a scripted-module table. The host side owns
// the sample rate, the parameter names, the value texts and the binary state, and calls the
// entries at fixed points.
//
// The entries are plain functions without a context argument. A built-in script that keeps its
// state per effect finds it through CurrentContext(), which holds the calling effect's context
// for the duration of every call the effect makes into its table (per thread).

#include "modules/effects/halvard/ScriptedModuleTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace juce { class DynamicLibrary; }

class ScriptedEffect
{
public:
    // A script whose name list never ends stops here.
    static constexpr int kMaxParameterNames = 1000;

    ScriptedEffect(int id, const ScriptedModuleTable& table, void* context);
    virtual ~ScriptedEffect();

    // The first name from the hosting module, then the entry's names from index 1 until it answers
    // null; then Construct.
    void CollectParameterNames(const std::string& firstName);
    int GetNumParameterNames() const { return int(parameterNames.size()); }
    // Empty outside the collected names.
    std::string GetParameterName(int i) const;
    // prefix + number + suffix from the entry, else the value with "%f".
    std::string GetParameterText(int i) const;
    double GetParameterValue(int i) const;
    void SetParameterValue(int i, double value) const;
    // One little-endian float per named parameter, then an optional text up to a NUL.
    bool LoadBinary(const uint8_t* bytes, int size);

    const std::string& GetTextBuffer() const { return textBuffer; }
    const ScriptedModuleTable& GetTable() const { return table; }
    double GetSampleRate() const { return sampleRate; }

    // The context of the effect whose call into its table is running on this thread.
    static void* CurrentContext();

protected:
    // Makes this effect's context current for the calls made while it lives.
    class CallScope
    {
    public:
        explicit CallScope(const ScriptedEffect& effect);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        void* previous;
    };

    int32_t id;
    double sampleRate = 44100.0;
    std::string libraryPath;
    std::unique_ptr<juce::DynamicLibrary> library; // freed with the effect
    ScriptedModuleTable table;
    std::vector<std::string> parameterNames;
    std::string textBuffer;
    void* context;
};
