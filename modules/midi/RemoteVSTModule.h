#pragma once
// The hosted plug-in module of the amp extension ("Halvard AMP"): instead of notes, the plug-in
// gets one system-exclusive message per block telling where the pointer is over the panel, and
// answers with 10-byte system-exclusive messages carrying points that the panel marks.

#include "modules/midi/ExternalVSTModule.h"
#include "modules/framework/SnapshotExchange.h"

#include <atomic>
#include <cstdint>

class RemoteVSTModule : public ExternalVSTModule
{
public:
    // The exchange's bytes. Both ends are ours: 0x7D is MIDI's identifier for non-commercial use,
    // followed by 'H'; the six message bytes name the panel exchange, version 1.
    static constexpr int kPayloadBytes = 10;
    static constexpr uint8_t kIdentifier[2] = { 0x7D, 0x48 };
    static constexpr uint8_t kPointerMessage[6] = { 0x50, 0x41, 0x4E, 0x45, 0x4C, 0x01 }; // "PANEL", 1
    static constexpr int kPointerX = 2, kPointerY = 3; // payload positions, outgoing
    static constexpr int kPointX = 4, kPointY = 5;     // payload positions, returned

    static constexpr int kMaxPoints = 256;
    struct Point
    {
        uint16_t x = 0, y = 0;
    };
    struct PointList
    {
        int count = 0;
        Point points[kMaxPoints];
    };

    RemoteVSTModule(ModuleAPI& api, juce::AudioPluginInstance* plugin, int numInputs, int numOutputs,
                    bool acceptsMidi, const LoadData& data);
    ~RemoteVSTModule() override;

    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DeliverMIDI(SignalBuffer& audio, const VoderirFrame& frame, const juce::MidiBuffer& in,
                     juce::MidiBuffer& out) override;

    // Render thread: the pointer as fractions of the panel (outside it clamps to the edge).
    void SetPointer(float fx, float fy);
    uint8_t PointerX() const { return pointerX.load(std::memory_order_relaxed); }
    uint8_t PointerY() const { return pointerY.load(std::memory_order_relaxed); }
    // Render thread: the points the plug-in returned in the newest block.
    const PointList& Points() { return points.Latest(); }

private:
    std::atomic<uint8_t> pointerX { 50 }, pointerY { 20 };
    juce::MidiBuffer pointerMidi, returned;
    SnapshotExchange<PointList> points;
};
