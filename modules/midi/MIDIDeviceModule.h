#pragma once
// "MIDI Device": a MIDI keyboard as a note source of the rack. Every note held on the chosen
// input becomes a voice after the voices of the frame it is given, and the input's controllers
// drive three outputs for cables. The device travels with the patch.

#include "modules/framework/VoderirFrame.h"
#include "modules/midi/MidiInputModule.h"

#include <array>

class MIDIDeviceModule : public MidiInputModule
{
public:
    static constexpr int kShownParameters = 3;

    using CCSelector = MidiInputModule::CCSelector;
    using LatchSelector = MidiInputModule::LatchSelector;
    using DeviceSelector = MidiInputModule::DeviceSelector;

    // The audio side: controllers, learning and the notes that are down.
    class Processor
    {
    public:
        Processor(MIDIDeviceModule& owner, const ModulationDesc* processTable);
        const VoderirFrame* ProcessFrame(const VoderirFrame* input);
        VoderirFrame& Frame() { return frame; }

    private:
        void NoteOn(int note, int velocity);
        void NoteOff(int note);
        MIDIDeviceModule& module;
        const ModulationDesc* table;
        std::array<int, 128> noteIds {}; // 0: no voice
        VoderirFrame frame;
    };

    MIDIDeviceModule(ModuleAPI& api, const LoadData& data);
    // With a port list and clock of the caller's (tests).
    MIDIDeviceModule(ModuleAPI& api, const LoadData& data, MidiPortSystem& ports, MidiClock clock = &SystemMillis);
    ~MIDIDeviceModule() override;

    void HandleInput(const juce::String& device, const juce::MidiMessage& message) override;
    int ParameterOf(int selector) const override { return selector < MidiControllerInput::kParameters ? selector : -1; }

    void PaintBackground(const std::string&) override {}
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    PanelAppearance Apperance() override;

    Processor& GetProcessor() { return processor; }
    static ControllerToggles& Toggles();

protected:
    bool MayOpen(const std::string& chosen, const std::string& port) const override;

private:
    Processor processor;
    VoderirFrame output;
};
