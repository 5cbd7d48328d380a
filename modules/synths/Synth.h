#pragma once
// Base of the built-in rack instruments that are processors of their own (no hosted module): the
// type name and display name, the description, and the restoring of a slot's saved state.

#include "modules/framework/JUCEVSTHostProcessor.h"

#include <string>

struct LoadData;

class Synth : public JUCEVSTHostProcessor
{
public:
    Synth(std::string typeName, std::string displayName);

    std::string GetName() override { return typeName; }
    std::string GetDisplayName() override { return displayName; }
    int ReservedValue33() override { return 0; }
    int ReservedValue34() override { return 2; }
    void GetDescription(juce::PluginDescription& description) override;

protected:
    // The end of a subclass constructor: the state text when the slot has one that reads, else
    // the binary entry.
    void Restore(const LoadData& data);

private:
    const std::string typeName;
    const std::string displayName;
};
