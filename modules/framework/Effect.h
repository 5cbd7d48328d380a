#pragma once
// A rack processor with a name: the identifier (the panel title and GetName) and a display name.

#include "modules/framework/JUCEVSTHostProcessor.h"

#include <juce_core/juce_core.h>

class Effect : public JUCEVSTHostProcessor
{
public:
    Effect(int processorKind, juce::String identifier, juce::String displayName)
        : JUCEVSTHostProcessor(processorKind), identifier(std::move(identifier)), displayName(std::move(displayName))
    {
    }

    std::string GetName() override { return identifier.toStdString(); }
    int ReservedValue33() override { return 2; }
    int ReservedValue34() override { return 2; }
    void GetDescription(juce::PluginDescription& description) override;

    const juce::String& GetIdentifier() const { return identifier; }
    const juce::String& GetDisplayNameText() const { return displayName; }

protected:
    juce::String identifier;
    juce::String displayName;
};
