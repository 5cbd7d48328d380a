#pragma once
// "Network": a MIDI output module whose panel offers a network destination and a format. It
// translates the note frame like every output module, but has no transport: nothing is sent, a
// destination choice changes nothing, and nothing is kept with the patch.

#include "modules/framework/ModuleHostProcessor.h"
#include "modules/midi/AbstractMIDIOutputModule.h"

#include <string>

class NetworkModule : public AbstractMIDIOutputModule
{
public:
    static constexpr const char* kNoOutput = "No Output";
    // Configuration, not behaviour: a private address and a reserved example host.
    static constexpr const char* kPrivateAddress = "192.168.1.20";
    static constexpr const char* kInternetHost = "midi.example.net";

    class OutputSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        int GetNumItems() override { return 4; }
        std::string GetItemName(int i) override;
        bool OnClicked() override { return false; }
        void DoAction(int) override {}
        int SelectedIndex() override { return 0; }
    };

    NetworkModule(ModuleAPI& api);

    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer&, FileTree*) override { return false; }
    bool Load(const LoadData&) override { return false; }
    bool LoadBinary(const uint8_t*, int) override { return false; }
    void Reset() override {}
    void DeliverMIDI(SignalBuffer&, const VoderirFrame&, const juce::MidiBuffer&, juce::MidiBuffer&) override {}

    OutputSelector& Destination() { return destination; }

private:
    OutputSelector destination;
    Texture* destinationFace = nullptr;
    Texture* formatFace = nullptr;
};

class NetworkProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Network";
    NetworkProcessor(ModuleAPI& hostApi, int hostId);
};
