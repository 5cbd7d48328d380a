#pragma once
// An effect whose sound-specific behaviour comes from a scripted-module table. The host side owns
// the sample rate, the parameter names, the value texts and the binary state, and calls the
// entries at fixed points.
//
// A compiled module's entries are plain functions without a context argument. A built-in script
// that keeps its state per effect hands over entries that take a context, and the effect passes
// its own with every call.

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

    // bound: a built-in script's entries, called with context in place of the table's own.
    ScriptedEffect(int id, const ScriptedModuleTable& table, const ScriptedContextTable* bound = nullptr,
                   void* context = nullptr);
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
    // What every call goes through: each entry with the context it takes.
    const ScriptedContextTable& Entries() const { return entries; }
    void* EntryContext() const { return entryContext; }
    double GetSampleRate() const { return sampleRate; }

protected:
    int32_t id;
    double sampleRate = 44100.0;
    std::string libraryPath;
    std::unique_ptr<juce::DynamicLibrary> library; // freed with the effect
    ScriptedModuleTable table;
    std::vector<std::string> parameterNames;
    std::string textBuffer;
    ScriptedContextTable entries;
    void* entryContext;
};
