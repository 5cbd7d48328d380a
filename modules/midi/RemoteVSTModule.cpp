/*
 * Exchanges the pointer and a list of points with a hosted plug-in through system-exclusive MIDI.
 * DrawControls stores the pointer in two atomics. DeliverMIDI packs them into one message per
 * block, runs the base class with it in place of the incoming MIDI, and publishes the points found
 * in the reply, which DrawControls then marks.
 */
#include "modules/midi/RemoteVSTModule.h"

#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMessageBytes = RemoteVSTModule::kPayloadBytes + 2; // with the start and end bytes

uint8_t ToDataByte(float fraction)
{
    if (!(fraction >= 0.0f)) // below the panel, or not a number
        return 0;
    if (fraction > 1.0f)
        return 127;
    // Rounds to the nearest step: 0.5 gives floor(63.5 + 0.5), so 64.
    return uint8_t(std::floor(fraction * 127.0f + 0.5f));
}
}

RemoteVSTModule::RemoteVSTModule(ModuleAPI& moduleApi, juce::AudioPluginInstance* hosted, int numInputs,
                                 int numOutputs, bool acceptsMidi, const LoadData& data)
    : ExternalVSTModule(moduleApi, hosted, numInputs, numOutputs, acceptsMidi, false, data)
{
    // Room is reserved up front so that DeliverMIDI can add its one short event without
    // allocating.
    pointerMidi.ensureSize(64);
    returned.ensureSize(16384);
}

RemoteVSTModule::~RemoteVSTModule() = default;

void RemoteVSTModule::SetPointer(float fx, float fy)
{
    // The two stores are independent, so a block may pair a new x with the previous y.
    pointerX.store(ToDataByte(fx), std::memory_order_relaxed);
    pointerY.store(ToDataByte(fy), std::memory_order_relaxed);
}

void RemoteVSTModule::DeliverMIDI(SignalBuffer& audio, const VoderirFrame& frame, const juce::MidiBuffer&,
                                  juce::MidiBuffer&)
{
    if (plugin == nullptr)
        return;
    uint8_t message[kMessageBytes] = { 0xF0 };
    std::copy(std::begin(kIdentifier), std::end(kIdentifier), message + 1);
    // Payload positions count from after the start byte, hence the added 1: the pointer lands in
    // message[3] and message[4].
    message[1 + kPointerX] = PointerX();
    message[1 + kPointerY] = PointerY();
    std::copy(std::begin(kPointerMessage), std::end(kPointerMessage), message + 1 + 4);
    message[kMessageBytes - 1] = 0xF7;
    pointerMidi.clear();
    pointerMidi.addEvent(message, kMessageBytes, 0);

    ExternalVSTModule::DeliverMIDI(audio, frame, pointerMidi, returned);

    PointList& list = points.Back();
    // Starting from 0 makes a block without replies publish an empty list, which clears the
    // earlier marks.
    list.count = 0;
    for (const juce::MidiMessageMetadata m : returned)
    {
        // Only whole 10-byte system-exclusive messages carry points; a plug-in may return anything.
        if (m.numBytes != kMessageBytes || m.data[0] != 0xF0 || m.data[kMessageBytes - 1] != 0xF7)
            continue;
        if (list.count == kMaxPoints)
            break;
        list.points[list.count++] = { uint16_t(std::min<int>(m.data[1 + kPointX], 127)),
                                      uint16_t(std::min<int>(m.data[1 + kPointY], 127)) };
    }
    points.Publish();
    // Emptied so that the next block does not read these replies again.
    returned.clear();
}

void RemoteVSTModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    // Every frame, pressed or not: the plug-in follows the pointer over the panel.
    const float fx = parent.ww > 0.0f ? (float(mouse.mx) - parent.xx) / parent.ww : 0.0f;
    const float fy = parent.hh > 0.0f ? (float(mouse.my) - parent.yy) / parent.hh : 0.0f;
    SetPointer(fx, fy);
    ExternalVSTModule::DrawControls(parent, mouse, page);
    if (separatorTexture == nullptr)
        return;
    const PointList& shown = Points();
    for (int i = 0; i < shown.count; ++i)
    {
        // Centres a marker a tenth of the panel wide on the point: x = 127 spans 0.95 to 1.05.
        const Bounds marker { float(shown.points[i].x) / 127.0f - 0.05f, float(shown.points[i].y) / 127.0f - 0.05f,
                              0.1f, 0.1f };
        DrawSprite(MakeSprite(parent, marker), separatorTexture, 0.0f);
    }
}
