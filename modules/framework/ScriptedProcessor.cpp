/*
 * Answers the rack's questions about programs, parameters and saved state through a table of
 * native callbacks, falling back to fixed behaviour where one is missing. Initialise collects
 * parameter names until the callback returns null. The length of that list is the parameter count
 * that LoadBinary, SaveBinary and GroupParameters go by, so it has to run before them. Saved state
 * is one four-byte float per parameter, then the program name.
 */
#include "modules/framework/ScriptedProcessor.h"

#include "app/ByteBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/VoderirModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

ScriptedProcessor::ScriptedProcessor(int processorKind, juce::String identifierText, juce::String displayNameText,
                                     std::unique_ptr<ModuleAPI> api)
    : Effect(processorKind, std::move(identifierText), std::move(displayNameText)), moduleApi(std::move(api))
{
}

ScriptedProcessor::~ScriptedProcessor()
{
    library.reset();
    currentProgramName.clear();
    parameterNames.clear();
}

int ScriptedProcessor::GetNumPrograms()
{
    return callbacks.numPrograms != nullptr ? callbacks.numPrograms(this) : 1;
}

std::string ScriptedProcessor::GetProgramName(int index)
{
    // Without a numPrograms callback the count is 1, so only index 0 gets past this check.
    if (callbacks.programName == nullptr || index < 0 || index >= GetNumPrograms())
        return {};
    const char* name = callbacks.programName(index);
    return name != nullptr ? name : "";
}

void ScriptedProcessor::SetCurrentProgram(int index)
{
    if (callbacks.setProgram != nullptr)
        callbacks.setProgram(index);
    currentProgramName = GetProgramName(index);
}

void ScriptedProcessor::GroupParameters(int columns, std::vector<int>& layout)
{
    if (columns <= 0)
        return;
    const int n = GetNumParameters();
    // A remainder makes each column one longer, so the last ones run short: 10 parameters in 4
    // columns give 2 + 1 = 3, laid out as 3, 3, 3 and 1. The -2 entries mark the breaks between
    // columns.
    const int group = std::min(n / columns, 7) + (n % columns != 0 ? 1 : 0);
    int index = 0;
    for (int k = 0; k < columns; ++k)
    {
        if (k > 0)
            layout.push_back(-2);
        for (int g = 0; g < group && index < n; ++g)
            layout.push_back(index++);
    }
}

std::string ScriptedProcessor::GetParameterName(int index)
{
    return index >= 0 && index < int(parameterNames.size()) ? parameterNames[size_t(index)] : std::string {};
}

double ScriptedProcessor::GetParameter(int index)
{
    return callbacks.getParameter != nullptr ? callbacks.getParameter(index) : 0.0;
}

void ScriptedProcessor::SetParameter(int index, double value)
{
    if (callbacks.setParameter != nullptr)
        callbacks.setParameter(index, value);
}

std::string ScriptedProcessor::GetParameterText(int index)
{
    char text[64] = {};
    if (callbacks.parameterText != nullptr)
    {
        char label[64] = {};
        int length = 0;
        callbacks.parameterText(index, text, length, label);
        // Ends the text even if the callback filled all 64 bytes. The label is dropped.
        text[sizeof(text) - 1] = 0;
        return text;
    }
    std::snprintf(text, sizeof(text), "%f", GetParameter(index));
    return text;
}

bool ScriptedProcessor::LoadBinary(const uint8_t* bytes, int size)
{
    if (bytes == nullptr || size < 0)
        return false;
    const int n = GetNumParameters();
    // A short block sets only the leading parameters: with 3 parameters and 10 bytes, two are set
    // and the last two bytes are ignored.
    const int values = std::min(n, size / 4);
    for (int i = 0; i < values; ++i)
    {
        float v;
        std::memcpy(&v, bytes + 4 * i, sizeof(v)); // stored little-endian, as this machine
        SetParameter(i, v);
    }
    // What follows the floats is the program name, up to the first zero byte or the end of the
    // block. With nothing left over, the current name stays.
    if (int64_t(n) * 4 < size)
    {
        const auto* begin = reinterpret_cast<const char*>(bytes + 4 * n);
        const auto* end = reinterpret_cast<const char*>(bytes + size);
        currentProgramName.assign(begin, std::find(begin, end, '\0'));
    }
    return true;
}

void ScriptedProcessor::SaveBinary(ByteBuffer& out)
{
    const int n = std::min(GetNumParameters(), kMaxSavedParameters);
    for (int i = 0; i < n; ++i)
        out.AppendFloat(float(GetParameter(i)));
    out.AppendString(currentProgramName.c_str());
}

void ScriptedProcessor::SetSampleRate(double newRate, int)
{
    prepared = true;
    rate = newRate;
}

bool ScriptedProcessor::ReservedTriple49(float& a, float& b, float& c)
{
    if (callbacks.threeValues != nullptr)
        return callbacks.threeValues(a, b, c);
    a = b = c = 0.5f;
    return true;
}

int ScriptedProcessor::GetParameterRows(int columns)
{
    return callbacks.rows != nullptr ? callbacks.rows(columns) : 6;
}

void ScriptedProcessor::GetDescription(juce::PluginDescription& description)
{
    Effect::GetDescription(description);
    // Only the presence of this callback counts here; it is not called.
    const char* format = callbacks.descriptionVariant != nullptr ? "EQX" : "NHX";
    description.pluginFormatName = format;
    description.category = format;
    if (scriptPath.isNotEmpty())
        description.fileOrIdentifier = scriptPath;
}

void ScriptedProcessor::Initialise()
{
    // Names are appended, so a second call would list them twice and double the parameter count.
    if (callbacks.parameterName != nullptr)
        for (int i = 0; i < kMaxParameterNames; ++i)
        {
            const char* name = callbacks.parameterName(i);
            if (name == nullptr)
                break;
            parameterNames.emplace_back(name);
        }
    // A module already attached through SetModule is kept, and create is not called.
    if (callbacks.create != nullptr && module == nullptr)
        module = dynamic_cast<VoderirModule*>(callbacks.create(moduleApi.get(), nullptr));
    const char* first = callbacks.programName != nullptr ? callbacks.programName(0) : nullptr;
    currentProgramName = first != nullptr ? first : "Default";
}
