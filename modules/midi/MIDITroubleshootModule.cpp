#include "modules/midi/MIDITroubleshootModule.h"

#include "modules/framework/ModuleAPI.h"
#include "render/DrawCommandList.h"
#include "render/Texture.h"

#include <cmath>

MIDITroubleshootModule::MIDITroubleshootModule(ModuleAPI& moduleApi) : AbstractMIDIOutputModule(moduleApi, true)
{
    CreateProcessor();
    for (int c = 0; c < kChannels; ++c)
        for (auto* a : { &note[c], &bend[c], &velocity[c], &pressure[c], &brightness[c] })
            a->store(0.0f, std::memory_order_relaxed);
}

PanelAppearance MIDITroubleshootModule::Apperance()
{
    PanelAppearance a;
    a.width = kPanelWidth;
    a.colour = Color(0xFF202020);
    a.switchStyle = 0;
    return a;
}

void MIDITroubleshootModule::DeliverMIDI(SignalBuffer&, const VoderirFrame&, const juce::MidiBuffer& in,
                                         juce::MidiBuffer&)
{
    const float range = float(std::clamp(processor->bendRange.load(), 0, kMaxBendRange));
    for (const juce::MidiMessageMetadata m : in)
    {
        const juce::MidiMessage message = m.getMessage();
        const int c = message.getChannel();
        if (c < 1 || c > kChannels)
            continue;
        const int i = c - 1;
        constexpr auto relaxed = std::memory_order_relaxed;
        if (message.isNoteOn())
        {
            note[i].store(float(message.getNoteNumber()), relaxed);
            velocity[i].store(float(message.getVelocity()), relaxed);
        }
        else if (message.isNoteOff(true))
        {
            note[i].store(0.0f, relaxed);
            velocity[i].store(float(message.getVelocity()), relaxed);
        }
        if (message.isPitchWheel())
            bend[i].store(range * (float(message.getPitchWheelValue()) / 8192.0f - 1.0f), relaxed);
        if (message.isChannelPressure())
            pressure[i].store(float(message.getChannelPressureValue()), relaxed);
        if (message.isControllerOfType(74))
            brightness[i].store(float(message.getControllerValue()), relaxed);
    }
}

void MIDITroubleshootModule::PaintBackground(const std::string& title)
{
    AbstractMIDIOutputModule::PaintBackground(title);
    if (bodyTexture == nullptr)
        return;
    DrawCommandList& height = bodyTexture->GetList(1);
    for (int k = 0; k < kKeys; ++k)
        height.HeightRectangle(0.25f + float(k) / 32.0f, 0.3f, 1.0f / 32.0f, 0.3f, 0.2f, 0.6f, 0.2f, 0.0f, 0.5f);
}

void MIDITroubleshootModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    // The panel's header and body (with the key strip) span it; the output controls keep to its
    // left, as wide as in a panel of kControlsUnits / 0.4 units so that their texts stay whole.
    VoderirModule::DrawControls(parent, mouse, page);
    DrawOutputControls(MakeSprite(parent, Bounds { 0.0f, 0.0f, kControlsUnits / kPanelWidth, 1.0f }), mouse);
    constexpr float twoPi = 6.28318530718f;
    bool shown[kChannels] = {};
    for (int i = 0; i < kChannels; ++i)
    {
        const float n = note[i].load(std::memory_order_relaxed);
        if (!(n > 0.0f))
            continue;
        shown[i] = true;
        const float x = ((n + bend[i].load(std::memory_order_relaxed) - float(kLowestKey)) / float(kKeys) + 1.0f / 48.0f)
                            * 0.75f
                        + 0.25f;
        const float y = 0.57f - 0.24f * brightness[i].load(std::memory_order_relaxed) / 128.0f;
        const float rv = velocity[i].load(std::memory_order_relaxed) / 128.0f / 10.0f;
        const float rp = pressure[i].load(std::memory_order_relaxed) / 128.0f / 10.0f;
        for (int k = 0; k < kRingPoints; ++k)
        {
            const float a = float(k) * twoPi / 15.0f;
            velocityRings[i][2 * k] = std::cos(a) * rv / 3.0f + x;
            velocityRings[i][2 * k + 1] = std::sin(a) * rv + y;
            pressureRings[i][2 * k] = std::cos(a) * rp / 3.0f + x;
            pressureRings[i][2 * k + 1] = std::sin(a) * rp + y;
        }
    }
    api.SetColor(kVelocityColour);
    for (int i = 0; i < kChannels; ++i)
        if (shown[i])
            DrawLine(parent, velocityRings[i], kRingPoints, kVelocityThickness);
    api.SetColor(kPressureColour);
    for (int i = 0; i < kChannels; ++i)
        if (shown[i])
            DrawLine(parent, pressureRings[i], kRingPoints, kPressureThickness);
}

MIDITroubleshootProcessor::MIDITroubleshootProcessor(ModuleAPI& hostApi, int hostId)
    : ModuleHostProcessor(hostApi, kName, hostId)
{
    BuildModule<MIDITroubleshootModule>();
}
