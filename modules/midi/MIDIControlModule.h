#pragma once
// "MIDI Control": pedals step through the patches, program changes load one by number, and ten
// outputs follow controllers (plain, inverted or latched) for other modules' cables. It listens to
// one input, every input or none, and to the controllers and programs the host sends.

#include "modules/framework/PatchStepQueue.h"
#include "modules/midi/MidiInputModule.h"

#include <juce_events/juce_events.h>

class VoderirEngine;

class MIDIControlModule : public MidiInputModule
{
public:
    static constexpr const char* kPreferenceFile = "Preferences/midicontrol.txt";
    static constexpr int kDefaultPrevious = 14, kDefaultNext = 15;
    static constexpr int kRepeatMs = 1000;

    using CCSelector = MidiInputModule::CCSelector;
    using LatchSelector = MidiInputModule::LatchSelector;
    using DeviceSelector = MidiInputModule::DeviceSelector;

    // The audio side: controller values, learning and pedals, once per block.
    class Processor
    {
    public:
        Processor(MIDIControlModule& owner, const ModulationDesc* processTable);
        const VoderirFrame* ProcessBlock(const VoderirFrame* input);

        std::atomic<int> previousController { kDefaultPrevious }, nextController { kDefaultNext };
        std::atomic<int> keyToggle { 0 };
        DropOldestRing<TimedStep, 10> steps;
        DropOldestRing<TimedStep, 10> programs;

    private:
        void Pedal(int controller, int step, juce::int64& pressMs, juce::int64 now);
        MIDIControlModule& module;
        const ModulationDesc* table;
        juce::int64 previousPressMs = 0, nextPressMs = 0;
    };

    MIDIControlModule(ModuleAPI& api, VoderirEngine& engine, const LoadData& data);
    // With a port list of the caller's (tests).
    MIDIControlModule(ModuleAPI& api, VoderirEngine& engine, const LoadData& data, MidiPortSystem& ports,
                      MidiClock clock = &SystemMillis);
    ~MIDIControlModule() override;

    void HandleInput(const juce::String& device, const juce::MidiMessage& message) override;
    int ParameterOf(int selector) const override { return selector >= 2 ? selector - 2 : -1; }
    int PatchController(int index) const override;
    void SetPatchController(int index, int controller) override;

    void PaintBackground(const std::string& title) override;
    void DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;

    // Message thread: the queued patch loads become commands ("+2", "-3", "5").
    void DeliverCommands();
    // The preference file's text for the current settings.
    std::string PreferenceText() const;
    Processor& GetProcessor() { return processor; }
    int Accumulator() const { return accumulator; }

    static ControllerToggles& Toggles();

private:
    void ReadPreferences();
    void WritePreferences();

    VoderirEngine& engine;
    Processor processor;
    int accumulator = 0;
    PatchStepQueue loads { api };
    Texture* panelTexture = nullptr;
    Texture* previousCaption = nullptr;
    Texture* nextCaption = nullptr;
};
