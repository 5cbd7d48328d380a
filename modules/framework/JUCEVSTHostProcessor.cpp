/*
 * Builds the default display name from the plugin description and sizes the panel from the
 * parameter count.
 */
#include "modules/framework/JUCEVSTHostProcessor.h"

#include "engine/VoderirEngine.h"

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
    // Rounds up so that a part-filled last row counts: 10 parameters in 4 columns give 13 / 4 = 3.
    return (n + columns - 1) / columns;
}
