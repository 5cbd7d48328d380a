#pragma once
// What stands in a rack slot for a module that could not be built (a plug-in that is missing, a
// module this build does not have): it keeps the module's type and the patch text of its block,
// and the entries of the patch's module folder that the block names (a plug-in's state), so the
// patch saves back unchanged, and passes audio and note frames through untouched.

#include "modules/framework/JUCEVSTHostProcessor.h"

#include <string>
#include <utility>
#include <vector>

class PlaceholderProcessor : public JUCEVSTHostProcessor
{
public:
    // A module folder entry: its name and its bytes.
    using Entry = std::pair<std::string, std::string>;

    // blockText: the patch text after the block head's ':' up to and including the block's '}'.
    PlaceholderProcessor(std::string type, std::string blockText, std::string reason, std::vector<Entry> entries = {});

    const std::string& GetBlockText() const noexcept { return blockText; }
    const std::vector<Entry>& GetEntries() const noexcept { return entries; }
    const std::string& GetReason() const noexcept { return reason; }

    std::string GetName() override { return type; }
    int GetNumPrograms() override { return 1; }
    std::string GetProgramName(int) override { return "Default"; }
    void SetCurrentProgram(int) override {}
    int GetNumParameters() override { return 0; }
    std::string GetParameterName(int) override { return {}; }
    double GetParameter(int) override { return 0.0; }
    void SetParameter(int, double) override {}
    bool LoadBinary(const uint8_t*, int) override { return false; }
    int ReservedValue33() override { return 0; }
    int ReservedValue34() override { return 0; }
    void SaveBinary(ByteBuffer&) override {}
    void GetDescription(juce::PluginDescription&) override {}
    const VoderirFrame* ProcessAudio(SignalBuffer&, const VoderirFrame* frame) override { return frame; }

private:
    const std::string type, blockText, reason;
    const std::vector<Entry> entries;
};
