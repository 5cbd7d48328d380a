#include "modules/framework/JUCEVSTHostProcessor.h"

#include "engine/VoderirEngine.h"

#include <cstdio>

void JUCEVSTHostProcessor::GetProgramNames(std::vector<std::string>& names)
{
    for (int i = 0; i < GetNumPrograms(); ++i)
        names.push_back(GetProgramName(i));
}

void JUCEVSTHostProcessor::GroupParameters(int columns, std::vector<int>& layout)
{
    GroupParameterLayout(GetNumParameters(), columns, layout);
}

void JUCEVSTHostProcessor::GetParameterNames(std::vector<std::string>& names)
{
    for (int i = 0; i < GetNumParameters(); ++i)
    {
        auto name = GetParameterName(i);
        names.push_back(name.empty() ? "Unnamed" : name);
    }
}

double JUCEVSTHostProcessor::GetParameterSum()
{
    double sum = 1.0;
    for (int i = 0; i < GetNumParameters(); ++i)
        sum += GetParameter(i);
    return sum;
}

void JUCEVSTHostProcessor::GetParameterRange(int, double& minimum, double& maximum, double& step, bool& discrete)
{
    minimum = 0.0;
    maximum = 1.0;
    step = 0.01;
    discrete = false;
}

std::string JUCEVSTHostProcessor::GetParameterText(int index)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", GetParameter(index));
    return text;
}

std::string JUCEVSTHostProcessor::GetDisplayName()
{
    juce::PluginDescription description;
    GetDescription(description);
    return VoderirEngine::GetPluginDisplayName(description).toStdString();
}

PanelAppearance JUCEVSTHostProcessor::GetAppearance(int columns)
{
    PanelAppearance appearance;
    const int n = GetNumParameters();
    appearance.width = n <= 0 || columns <= 0 ? 2.0f : float((n + columns - 1) / columns);
    return appearance;
}

int JUCEVSTHostProcessor::GetParameterRows(int columns)
{
    const int n = GetNumParameters();
    if (n <= 0 || columns <= 0)
        return columns;
    return (n + columns - 1) / columns;
}
