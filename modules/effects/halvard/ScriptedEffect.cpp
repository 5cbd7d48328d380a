/*
 * Keeps a scripted effect's parameter names, value texts and saved state, and sends every script
 * call through one table of entries that take a context. For a compiled module the plain functions
 * are wrapped and the context is the effect's own copy of the table; for a built-in script both
 * come from the caller. CollectParameterNames has to run before LoadBinary, because the number of
 * names decides how many floats are read and where the text begins. An absent entry falls back to
 * a default or is skipped.
 */
#include "modules/effects/halvard/ScriptedEffect.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The context of a wrapped entry is the address of the effect's table member, set in the
// constructor, so the cast back is valid for the wrappers below and for nothing else.
const ScriptedModuleTable& Plain(void* table)
{
    return *static_cast<const ScriptedModuleTable*>(table);
}

// A compiled module's plain entries, each called with the effect's table as its context.
ScriptedContextTable Adapted(const ScriptedModuleTable& t)
{
    // An entry is wrapped only when the plain one exists, so a null test on the adapted table
    // still tells the callers that the script lacks it. The lambdas capture nothing, which lets
    // them convert to plain function pointers; the table reaches them as p.
    ScriptedContextTable c;
    if (t.Construct != nullptr)
        c.Construct = [](void* p) { Plain(p).Construct(); };
    if (t.Prepare != nullptr)
        c.Prepare = [](void* p, int id, int rate, int harmonics, int* attackMs, int* releaseMs, double* bandwidth) {
            Plain(p).Prepare(id, rate, harmonics, attackMs, releaseMs, bandwidth);
        };
    if (t.ProcessVoice != nullptr)
        c.ProcessVoice = [](void* p, int count, const uint8_t notes[], const float ages[], const float frequencies[],
                            const float* levels[]) { Plain(p).ProcessVoice(count, notes, ages, frequencies, levels); };
    if (t.ProcessEq != nullptr)
        c.ProcessEq = [](void* p, int note, int phase, double bands[8], double envelopes[8]) {
            Plain(p).ProcessEq(note, phase, bands, envelopes);
        };
    if (t.ProcessSample != nullptr)
        c.ProcessSample = [](void* p, double r, double e) { return Plain(p).ProcessSample(r, e); };
    if (t.GetParameterName != nullptr)
        c.GetParameterName = [](void* p, int i) { return Plain(p).GetParameterName(i); };
    if (t.GetParameterValue != nullptr)
        c.GetParameterValue = [](void* p, int i) { return Plain(p).GetParameterValue(i); };
    if (t.GetParameterText != nullptr)
        c.GetParameterText = [](void* p, int i, char prefix[32], int* number, char suffix[32]) {
            Plain(p).GetParameterText(i, prefix, number, suffix);
        };
    if (t.SetParameterValue != nullptr)
        c.SetParameterValue = [](void* p, int i, double v) { Plain(p).SetParameterValue(i, v); };
    if (t.SetCurrentProgram != nullptr)
        c.SetCurrentProgram = [](void* p, int i) { Plain(p).SetCurrentProgram(i); };
    return c;
}
}

// Without bound entries the context points into this very object. That stays valid for the
// effect's lifetime because the unique_ptr member rules out copying it.
ScriptedEffect::ScriptedEffect(int effectId, const ScriptedModuleTable& plainEntries, const ScriptedContextTable* bound,
                               void* context)
    : id(effectId), table(plainEntries), entries(bound != nullptr ? *bound : Adapted(plainEntries)),
      entryContext(bound != nullptr ? context : static_cast<void*>(&table))
{
}

// Defined here, where juce_core is included, because deleting the library needs the complete
// DynamicLibrary type that the header only forward-declares.
ScriptedEffect::~ScriptedEffect() = default;

void ScriptedEffect::CollectParameterNames(const std::string& firstName)
{
    parameterNames.clear();
    parameterNames.push_back(firstName);
    // Index 0 is taken by firstName, so the script is never asked for it here; the list ends at
    // 1000 names including that one.
    if (entries.GetParameterName != nullptr)
        for (int i = 1; i < kMaxParameterNames; ++i)
        {
            const char* name = entries.GetParameterName(entryContext, i);
            if (name == nullptr)
                break;
            // The name is copied into a string, so the script's pointer need not stay valid after
            // this.
            parameterNames.emplace_back(name);
        }
    if (entries.Construct != nullptr)
        entries.Construct(entryContext);
}

std::string ScriptedEffect::GetParameterName(int i) const
{
    return i >= 0 && i < GetNumParameterNames() ? parameterNames[size_t(i)] : std::string();
}

std::string ScriptedEffect::GetParameterText(int i) const
{
    if (entries.GetParameterText != nullptr)
    {
        // The zeroed buffers make an untouched prefix or suffix come out empty. A prefix "A ",
        // number 5 and suffix " ms" give "A 5 ms".
        char prefix[32] = {}, suffix[32] = {};
        int number = 0;
        entries.GetParameterText(entryContext, i, prefix, &number, suffix);
        prefix[31] = suffix[31] = 0; // a script that fills a buffer to the end still ends it here
        return std::string(prefix) + std::to_string(number) + suffix;
    }
    // Six decimals, so 0.5 reads "0.500000"; snprintf cuts a longer text to fit and still
    // terminates it.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", GetParameterValue(i));
    return text;
}

double ScriptedEffect::GetParameterValue(int i) const
{
    return entries.GetParameterValue != nullptr ? entries.GetParameterValue(entryContext, i) : 0.0;
}

void ScriptedEffect::SetParameterValue(int i, double value) const
{
    if (entries.SetParameterValue != nullptr)
        entries.SetParameterValue(entryContext, i, value);
}

// Returns true whatever it is given. Null or empty input changes nothing, and a short block sets
// just the parameters whose four bytes are all there. With 3 names, 10 bytes set two parameters
// and leave the text as it was, while 16 bytes set all three and offer the last 4 to the text.
bool ScriptedEffect::LoadBinary(const uint8_t* bytes, int size)
{
    if (bytes == nullptr || size <= 0)
        return true;
    const int names = GetNumParameterNames();
    const int values = std::min(names, size / 4);
    for (int i = 0; i < values; ++i)
    {
        // Assembling the word byte by byte keeps the format independent of the machine's byte
        // order: 00 00 80 3F becomes 0x3F800000, which is 1.0.
        const uint32_t word = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8
                              | uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
        float value;
        std::memcpy(&value, &word, sizeof(value));
        SetParameterValue(i, double(value));
    }
    const int64_t textStart = int64_t(names) * 4;
    if (textStart < size)
    {
        const uint8_t* text = bytes + textStart;
        const size_t available = size_t(size - textStart);
        // The search is bounded by the block, so a text without a NUL simply runs to the end of
        // the data.
        const void* end = std::memchr(text, 0, available);
        const size_t length = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - text) : available;
        textBuffer.assign(reinterpret_cast<const char*>(text), length);
    }
    return true;
}
