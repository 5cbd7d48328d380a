#pragma once
// "MIDI Troubleshooter": what the rack's MIDI output would send for the current notes, drawn for
// channels 1 to 8 as two rings (velocity, pressure) over a strip of 24 semitone keys, lifted by
// controller 74 and moved by the pitch wheel. The MIDI goes nowhere else; the frame passes on.

#include "modules/framework/ModuleHostProcessor.h"
#include "modules/midi/AbstractMIDIOutputModule.h"

#include <atomic>

class MIDITroubleshootModule : public AbstractMIDIOutputModule
{
public:
    static constexpr int kChannels = 8, kRingPoints = 16, kKeys = 24, kLowestKey = 40;
    static constexpr uint32_t kVelocityColour = 0xFFFFFFFF, kPressureColour = 0xFF800000;
    static constexpr float kVelocityThickness = 0.005f, kPressureThickness = 0.015f;
    // 5.5 units fit the whole key strip in an 800-pixel window after a tracker and a chain (nine
    // did not); the output controls keep the 3.6 units they take in a nine-unit panel.
    static constexpr float kPanelWidth = 5.5f, kControlsUnits = 3.6f;

    explicit MIDITroubleshootModule(ModuleAPI& api);

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    PanelAppearance Apperance() override;
    void DeliverMIDI(SignalBuffer& audio, const VoderirFrame& frame, const juce::MidiBuffer& in,
                     juce::MidiBuffer& out) override;

    // Channel c (1..8) as the last messages left it; any thread.
    float Note(int c) const { return note[c - 1].load(std::memory_order_relaxed); }
    float Bend(int c) const { return bend[c - 1].load(std::memory_order_relaxed); }
    float Velocity(int c) const { return velocity[c - 1].load(std::memory_order_relaxed); }
    float Pressure(int c) const { return pressure[c - 1].load(std::memory_order_relaxed); }
    float Brightness(int c) const { return brightness[c - 1].load(std::memory_order_relaxed); }
    // Render thread: the rings as the panel last drew them, x and y pairs in panel fractions.
    const float* VelocityRing(int c) const { return velocityRings[c - 1]; }
    const float* PressureRing(int c) const { return pressureRings[c - 1]; }

private:
    // Written by the audio thread, read by the panel: single values, no order between them.
    std::atomic<float> note[kChannels] {}, bend[kChannels] {}, velocity[kChannels] {}, pressure[kChannels] {},
        brightness[kChannels] {};
    float velocityRings[kChannels][2 * kRingPoints] = {};
    float pressureRings[kChannels][2 * kRingPoints] = {};
};

class MIDITroubleshootProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "MIDI Troubleshooter";
    MIDITroubleshootProcessor(ModuleAPI& hostApi, int hostId);
};
