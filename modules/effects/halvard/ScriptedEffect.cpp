#include "modules/effects/halvard/ScriptedEffect.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
thread_local void* currentContext = nullptr;
}

ScriptedEffect::CallScope::CallScope(const ScriptedEffect& effect) : previous(currentContext)
{
    currentContext = effect.context;
}

ScriptedEffect::CallScope::~CallScope()
{
    currentContext = previous;
}

void* ScriptedEffect::CurrentContext()
{
    return currentContext;
}

ScriptedEffect::ScriptedEffect(int effectId, const ScriptedModuleTable& entries, void* scriptContext)
    : id(effectId), table(entries), context(scriptContext)
{
}

ScriptedEffect::~ScriptedEffect() = default;

void ScriptedEffect::CollectParameterNames(const std::string& firstName)
{
    const CallScope scope(*this);
    parameterNames.clear();
    parameterNames.push_back(firstName);
    if (table.GetParameterName != nullptr)
        for (int i = 1; i < kMaxParameterNames; ++i)
        {
            const char* name = table.GetParameterName(i);
            if (name == nullptr)
                break;
            parameterNames.emplace_back(name);
        }
    if (table.Construct != nullptr)
        table.Construct();
}

std::string ScriptedEffect::GetParameterName(int i) const
{
    return i >= 0 && i < GetNumParameterNames() ? parameterNames[size_t(i)] : std::string();
}

std::string ScriptedEffect::GetParameterText(int i) const
{
    const CallScope scope(*this);
    if (table.GetParameterText != nullptr)
    {
        char prefix[32] = {}, suffix[32] = {};
        int number = 0;
        table.GetParameterText(i, prefix, &number, suffix);
        prefix[31] = suffix[31] = 0; // a script that fills a buffer to the end still ends it here
        return std::string(prefix) + std::to_string(number) + suffix;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%f", GetParameterValue(i));
    return text;
}

double ScriptedEffect::GetParameterValue(int i) const
{
    const CallScope scope(*this);
    return table.GetParameterValue != nullptr ? table.GetParameterValue(i) : 0.0;
}

void ScriptedEffect::SetParameterValue(int i, double value) const
{
    const CallScope scope(*this);
    if (table.SetParameterValue != nullptr)
        table.SetParameterValue(i, value);
}

bool ScriptedEffect::LoadBinary(const uint8_t* bytes, int size)
{
    if (bytes == nullptr || size <= 0)
        return true;
    const int names = GetNumParameterNames();
    const int values = std::min(names, size / 4);
    for (int i = 0; i < values; ++i)
    {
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
        const void* end = std::memchr(text, 0, available);
        const size_t length = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - text) : available;
        textBuffer.assign(reinterpret_cast<const char*>(text), length);
    }
    return true;
}
