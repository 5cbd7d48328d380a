/*
 * Turns the voices of each block into MIDI and draws the panel that sets how. ProcessFrame copies
 * the incoming frame into the processor, then ProcessAudio has ProcessBlock translate that copy
 * and gives the resulting buffer to DeliverMIDI, so the two must run in that order. The selectors
 * write settings that ProcessBlock reads once a block; a changed format, channel or bend range
 * sends resets ahead of the notes. PostProcess keeps the loudest voice, from which the panel works
 * out its meters. The processor must exist before the panel is drawn, while the frame and audio
 * methods pass their input through without it.
 */
#include "modules/midi/AbstractMIDIOutputModule.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"
#include "modules/notes/NoteAdmission.h"
#include "modules/notes/TriggerInsteadOfBending.h"

#include <algorithm>
#include <cmath>

namespace
{
// Room for the largest block: resets, zone messages and 16 voices' worth of notes and controllers.
constexpr size_t kMidiBufferBytes = 16384;
const int kBendRanges[] = { 0, 1, 2, 4, 8, 12, 24, 36, 48 };

void Cc(juce::MidiBuffer& out, int channel, int controller, int value)
{
    // Position 0 for every message: the buffer keeps messages of equal position in the order they
    // were added, which the reset sequences rely on.
    out.addEvent(juce::MidiMessage::controllerEvent(channel, controller, value), 0);
}

// All messages at sample position 0, keeping their order.
void AppendAtStart(juce::MidiBuffer& out, const juce::MidiBuffer& from)
{
    for (const juce::MidiMessageMetadata m : from)
        out.addEvent(m.data, m.numBytes, 0);
}

int LegacyChannel(const ModulationDesc* table)
{
    // Maps 0..1 to channels 1 to 16, rounding to the nearest: 0.6 * 15 is 9, so channel 10. A null
    // table or a value that is not finite gives channel 1, and values outside the range stop at
    // its ends.
    const double v = table != nullptr ? table[AbstractMIDIOutputModule::kChannel].Value() : 0.0;
    const double x = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    return int(std::floor(x * 15.0 + 0.5)) + 1;
}
}

// ---- the processor --------------------------------------------------------------------------

AbstractMIDIOutputModule::AbstractProcessor::AbstractProcessor(const ModulationDesc* processTable)
    : table(processTable)
{
    // The declaration gives these atomics no value; kUnbound lies outside the -127 to -1 that
    // ProcessBlock accepts.
    for (auto& b : bindings)
        b.store(kUnbound);
    for (VoderirFrame* f : { &working, &revoiced, &previous })
        f->controllers.reserve(notes::controllerCapacity);
    output.ensureSize(kMidiBufferBytes);
    clearAllZones = juce::MPEMessages::clearAllZones();
    for (int range = 0; range <= kMaxBendRange; ++range)
    {
        // One prepared message set for each bend range, indexed by the range itself: a lower zone
        // of 8 member channels with that range per note and 2 semitones on the master channel, and
        // no upper zone.
        juce::MPEZoneLayout layout;
        layout.setLowerZone(8, range, 2);
        layout.setUpperZone(0);
        zoneLayouts[range] = juce::MPEMessages::setZoneLayout(layout);
    }
}

const VoderirFrame* AbstractMIDIOutputModule::AbstractProcessor::ProcessFrame(const VoderirFrame& frame)
{
    working = frame;
    return &working;
}

void AbstractMIDIOutputModule::AbstractProcessor::AppendResets(int channel)
{
    // Controller 120 silences all sound and 121 resets the controllers, on all 16 channels because
    // sounding notes may belong to the format or channel just left. The applied settings are read
    // below, so ProcessBlock must update them first.
    for (int c = 1; c <= 16; ++c)
        Cc(output, c, 120, 0);
    for (int c = 1; c <= 16; ++c)
        Cc(output, c, 121, 0);
    if (!appliedMpe)
    {
        AppendAtStart(output, clearAllZones);
        // The receiver's wheel range through RPN 0, then RPN null; always on channel 1.
        Cc(output, 1, 101, 0);
        Cc(output, 1, 100, 0);
        // Controller 6 carries whole semitones and 38 the cents, so a range of 12 sends 12 and 0;
        // the null selection after them keeps later data entry from altering the range.
        Cc(output, 1, 6, std::clamp(appliedBendRange, 0, 127));
        Cc(output, 1, 38, 0);
        Cc(output, 1, 101, 127);
        Cc(output, 1, 100, 127);
    }
    else
        AppendAtStart(output, zoneLayouts[std::clamp(appliedBendRange, 0, kMaxBendRange)]);
    (void) channel;
}

const VoderirFrame* AbstractMIDIOutputModule::AbstractProcessor::ProcessBlock(int blockSamples, double playPosition)
{
    working.flags = 2;
    const bool isMpe = mpe.load();
    const bool isMulti = multiChannel.load();
    const bool legacy = !isMpe && !isMulti;
    // 0 stands for no legacy channel, so entering or leaving the legacy format also counts as a
    // change of channel.
    const int ch = legacy ? LegacyChannel(table) : 0;
    const int range = std::clamp(bendRange.load(), 0, kMaxBendRange);

    auto apply = [this](auto& applied, auto value) {
        if (applied == value)
            return;
        // A changed setting empties the voices and forgets the revoicing, so this block is
        // translated without voices held under the old setting, and it raises the flag that sends
        // the resets.
        working.voices.Clear();
        revoiced.voices.Clear();
        revoiceMap.Clear();
        applied = value;
        settingsChanged.store(1);
    };
    apply(appliedMpe, isMpe);
    apply(appliedMultiChannel, isMulti);
    apply(appliedChannel, ch);
    apply(appliedBendRange, range);

    FrameToMidiSettings s;
    int mapped = 0;
    // Only bindings from -127 to -1 count, and the sign is dropped: -74 maps number 74 to that
    // slot's knob. The first four such slots are taken and later ones are passed over.
    for (int slot = 0; slot < kKnobSlots && mapped < 4; ++slot)
    {
        const int b = bindings[slot].load();
        if (b >= -127 && b <= -1)
            s.mappings[mapped++] = { -b, table != nullptr ? table + kFirstKnob + slot : nullptr };
    }

    output.clear();
    // The resets must lead the buffer; placed after the new notes they would silence them. The
    // flag starts at 1, so the first block sends them even with default settings.
    if (settingsChanged.load() != 0)
    {
        AppendResets(ch);
        settingsChanged.store(0);
    }

    VoderirFrame* translated = &working;
    // One channel has a single pitch wheel for all its notes, so in the legacy format the frame
    // goes through RetriggerBeyondBendRange, and the revoiced copy is translated and returned
    // instead of working.
    if (legacy)
    {
        RetriggerBeyondBendRange(working, revoiced, range, revoiceMap);
        translated = &revoiced;
    }

    s.bendRange = range;
    s.legatoLimit = kLegatoLimit;
    s.pressureMode = std::clamp(pressureMode.load(), 0, 2);
    s.liftOffPressure = liftOffPressure.load();
    s.mpe = isMpe;
    s.multiChannel = isMulti;
    s.channel = legacy ? ch : 1;
    s.sampleRate = double(sampleRate.load());
    s.blockSamples = blockSamples;
    s.playPosition = float(playPosition);
    if (table != nullptr)
    {
        s.strikeSource = table + kStrike;
        s.pressureSource = table + kPressure;
        s.brightnessSource = table + kBrightness;
        s.pitchOffsetSource = table + kGlide;
    }
    // Needs the frame translated last time, so previous is overwritten only after the call.
    ConvertFrameToMIDI(*translated, previous, notes, output, s, &cache);
    previous = *translated;
    return translated;
}

// ---- the selectors --------------------------------------------------------------------------

class AbstractMIDIOutputModule::FormatSelector final : public Selector
{
public:
    using Selector::Selector;
    int NumItems() const override { return 3; }
    std::string ItemText(int i) const override
    {
        static const char* const items[] = { "MIDI 1.0 LEGACY", "MIDI 1.0 MULTI-CHANNEL", "MIDI MPE" };
        return i >= 0 && i < 3 ? items[i] : "";
    }
    void Set(int i) override
    {
        module.CutChannelCable();
        // Item 2 turns both flags on, item 1 only multiChannel and item 0 neither, which is why
        // Get has to test mpe first.
        module.processor->mpe.exchange(i == 2);
        module.processor->multiChannel.exchange(i > 0);
    }
    int Get() const override
    {
        return module.processor->mpe.load() ? 2 : (module.processor->multiChannel.load() ? 1 : 0);
    }
};

class AbstractMIDIOutputModule::ChannelSelector final : public Selector
{
public:
    using Selector::Selector;
    int NumItems() const override { return 16; }
    std::string ItemText(int i) const override
    {
        return i >= 0 && i < 16 ? "CHANNEL " + std::to_string(i + 1) : "";
    }
    void Set(int i) override
    {
        module.CutChannelCable();
        // LegacyChannel undoes this division: item 9 is stored as 0.6 and read back as channel 10,
        // which Get returns as 9.
        if (module.modulations != nullptr)
            module.modulations[kChannel].SetValue(double(i) / 15.0);
    }
    int Get() const override { return LegacyChannel(module.modulations) - 1; }
};

class AbstractMIDIOutputModule::BendRangeSelector final : public Selector
{
public:
    using Selector::Selector;
    int NumItems() const override { return 9; }
    std::string ItemText(int i) const override
    {
        if (i == 0)
            return "NO BENDS";
        return i > 0 && i < 9 ? "BEND RANGE " + std::to_string(kBendRanges[i]) : "-";
    }
    void Set(int i) override
    {
        if (i >= 0 && i < 9)
            module.processor->bendRange.exchange(kBendRanges[i]);
    }
    int Get() const override
    {
        // A range that is not in kBendRanges shows as item 0; the starting value of 48 is item 8.
        const int r = module.processor->bendRange.load();
        for (int i = 0; i < 9; ++i)
            if (kBendRanges[i] == r)
                return i;
        return 0;
    }
};

class AbstractMIDIOutputModule::AftertouchSelector final : public Selector
{
public:
    using Selector::Selector;
    int NumItems() const override { return 3; }
    std::string ItemText(int i) const override
    {
        static const char* const items[] = { "NO PRESSURE", "CHANNEL PRESSURE", "AFTER TOUCH" };
        return i >= 0 && i < 3 ? items[i] : "-";
    }
    // Stored as given; ProcessBlock clamps it to 0..2 when it reads it.
    void Set(int i) override { module.processor->pressureMode.exchange(i); }
    int Get() const override { return module.processor->pressureMode.load(); }
};

class AbstractMIDIOutputModule::ReleasePressureSelector final : public Selector
{
public:
    using Selector::Selector;
    int NumItems() const override { return 2; }
    std::string ItemText(int i) const override
    {
        static const char* const items[] = { "NO LIFT-OFF PRESSURE", "LIFT-OFF PRESSURE" };
        return i >= 0 && i < 2 ? items[i] : "-";
    }
    void Set(int i) override { module.processor->liftOffPressure.exchange(i != 0); }
    int Get() const override { return module.processor->liftOffPressure.load() ? 1 : 0; }
};

// ---- the module -----------------------------------------------------------------------------

AbstractMIDIOutputModule::AbstractMIDIOutputModule(ModuleAPI& moduleApi, bool midiSection)
    : VoderirModule(moduleApi, 2), hasMidiSection(midiSection), panelWidth(midiSection ? 4.0f : 2.0f)
{
    format = std::make_unique<FormatSelector>(*this);
    channel = std::make_unique<ChannelSelector>(*this);
    bendRange = std::make_unique<BendRangeSelector>(*this);
    aftertouch = std::make_unique<AftertouchSelector>(*this);
    releasePressure = std::make_unique<ReleasePressureSelector>(*this);
    scratch.ensureSize(kMidiBufferBytes);
    if (modulations != nullptr)
    {
        modulations[kSwitch].SetValue(1.0);
        modulations[kChannel].SetValue(0.0);
        modulations[kStrike] = ModulationDesc(ModulationDesc::STRIKE);
        modulations[kPressure] = ModulationDesc(ModulationDesc::PRESSURE);
        modulations[kBrightness] = ModulationDesc(ModulationDesc::BRIGHTNESS);
        modulations[kBrightness].SetValue(0.0);
        modulations[kGlide].SetValue(0.5);
        for (int i = 6; i < kFirstKnob + kKnobSlots; ++i)
            modulations[i].SetValue(0.0);
    }
    separatorTexture = api.CreateTexture(1);
    if (separatorTexture != nullptr) // a plain light bar: the panel's dividers and the amp extension's markers
        separatorTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 0.45f);
    for (Texture*& t : faceTextures)
        t = api.CreateTexture(1);
    captionTexture = api.CreateTexture(1);
    api.SetParameterFlags(0, 0, 4);
    for (int i = 1; i <= 19; ++i)
        api.SetParameterFlags(0, i, 6);
}

AbstractMIDIOutputModule::~AbstractMIDIOutputModule() = default;

void AbstractMIDIOutputModule::CreateProcessor()
{
    // The processor reads processModulations, whereas the panel and the selectors work on
    // modulations.
    processor = std::make_unique<AbstractProcessor>(processModulations);
}

void AbstractMIDIOutputModule::CutChannelCable()
{
    api.Disconnect(api.GetHost(), kChannel, 0);
}

void AbstractMIDIOutputModule::PostProcess(const VoderirFrame* result)
{
    // Reset first, so a null result or a frame without live voices leaves a default voice for the
    // meters.
    loudest = VoderirFrame::Voice();
    if (result == nullptr)
        return;
    float best = -1.0f;
    for (int i = 0; i < result->voices.LiveCount(); ++i)
    {
        const float level = notes::LevelAtLeastOne(result->voices.voices[i].Level());
        // Strictly greater, so the earliest of equally loud voices wins.
        if (level > best)
        {
            best = level;
            loudest = result->voices.voices[i];
        }
    }
}

void AbstractMIDIOutputModule::SetSampleRate(bool, int rate, int)
{
    // Kept twice: the double serves the meters and GetSampleRate, the atomic is read in
    // ProcessBlock. A rate set before CreateProcessor reaches only the first.
    sampleRate = double(rate);
    if (processor != nullptr)
        processor->sampleRate.store(rate);
}

const VoderirFrame* AbstractMIDIOutputModule::ProcessFrame(const VoderirFrame* input)
{
    if (input == nullptr || processor == nullptr)
        return input;
    return processor->ProcessFrame(*input);
}

const VoderirFrame* AbstractMIDIOutputModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (processor == nullptr)
        return frame;
    const PlayHeadInfo head = api.GetPlayHead();
    // Translates the frame stored by ProcessFrame, not the argument; an empty audio buffer counts
    // as 128 samples. The pointer returned below leads to the processor's own frame, which later
    // blocks overwrite.
    const VoderirFrame* translated = processor->ProcessBlock(audio.count > 0 ? audio.count : 128, head.beats);
    scratch.clear();
    DeliverMIDI(audio, *translated, processor->Output(), scratch);
    scratch.clear();
    return translated;
}

PanelAppearance AbstractMIDIOutputModule::Apperance()
{
    PanelAppearance a;
    a.width = panelWidth;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}

// ---- the panel ------------------------------------------------------------------------------

void AbstractMIDIOutputModule::RefreshMeters()
{
    const PlayHeadInfo head = api.GetPlayHead();
    for (int k = 0; k < kMeters; ++k)
    {
        // Meter k belongs to parameter k + 2, so Meter(kStrike) reads index 0. A parameter without
        // a source, or with a value that is not finite, shows 0.
        const int p = 2 + k;
        meters[k] = 0.0f;
        if (modulations == nullptr || modulations[p].kind == ModulationDesc::NONE)
            continue;
        const float v = modulations[p].ValueForVoice(&loudest, loudest.age * 128, float(sampleRate), float(head.beats));
        meters[k] = std::isfinite(v) ? v : 0.0f;
    }
}

void AbstractMIDIOutputModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    DrawOutputControls(parent, mouse);
}

void AbstractMIDIOutputModule::DrawOutputControls(const Sprite& parent, MouseState& mouse)
{
    // Comes first because the knobs drawn below read Meter().
    RefreshMeters();
    // A share of the panel's width: a quarter from 4 up, a third from 3, otherwise half. At 4 the
    // selectors start at 0.76 and are 0.23 wide.
    const float column = panelWidth >= 4.0f ? 0.25f : (panelWidth >= 3.0f ? 1.0f / 3.0f : 0.5f);
    // The selectors stand in the band right of the knob area, one row of 0.11 each.
    const float left = 1.0f - column + 0.01f, width = column - 0.02f, row = 0.11f;
    float y = 0.11f;
    auto drawRow = [&](Selector& selector, Texture* face) {
        const Sprite s = MakeSprite(parent, Bounds { left, y, width, row * 0.9f });
        selector.DrawSelector(api, s, face, mouse, Style(), -1);
        // Moves on only for rows that are drawn, so a hidden selector leaves no gap. With all four
        // shown they stand at 0.11, 0.22, 0.33 and 0.44, and the caption at 0.55.
        y += row;
        return s;
    };
    if (showFormat)
        drawRow(*format, faceTextures[0]);
    if (hasMidiSection && !processor->mpe.load() && !processor->multiChannel.load())
    {
        const Sprite s = drawRow(*channel, faceTextures[1]);
        api.RegisterWidget(api.GetHost(), kChannel, s);
    }
    if (showExpression)
    {
        drawRow(*aftertouch, faceTextures[2]);
        drawRow(*bendRange, faceTextures[3]);
        DrawSprite(MakeSprite(parent, Bounds { left, y, width, 0.22f }), captionTexture, 0.0f);
    }
    if (hasMidiSection && modulations != nullptr)
        for (int p = kStrike; p <= kGlide; ++p)
        {
            const Bounds cell { 0.0f, 0.11f + 0.22f * float(p - kStrike), column, 0.22f };
            // A plain value turned becomes a source of its kind again (strike, pressure, brightness).
            if (DrawKnob(parent, mouse, p, cell, Meter(p)) && modulations[p].kind == ModulationDesc::ZERO)
            {
                // Glide has no branch here and so remains a plain value.
                if (p == kStrike)
                    modulations[p] = ModulationDesc(ModulationDesc::STRIKE);
                else if (p == kPressure)
                    modulations[p] = ModulationDesc(ModulationDesc::PRESSURE);
                else if (p == kBrightness)
                    modulations[p] = ModulationDesc(ModulationDesc::BRIGHTNESS);
            }
        }
    if (panelWidth == 4.0f)
        for (float x : { 0.2425f, 0.75f })
            DrawSprite(MakeSprite(parent, Bounds { x, 0.11f, 0.0075f, 0.87f }), separatorTexture, 0.0f);
}

bool AbstractMIDIOutputModule::PaintKnobWidget(int, Texture*, bool)
{
    // The base paints nothing, and DrawParameter ignores the result, so a slot without a widget
    // leaves its texture as it was.
    return false;
}

void AbstractMIDIOutputModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (tex == nullptr)
        return;
    if (i >= kFirstKnob && i < kFirstKnob + kKnobSlots)
    {
        PaintKnobWidget(i - kFirstKnob, tex, focused);
        return;
    }
    static const char* const captions[] = { "STRIKE", "PRESSURE", "CC 74", "GLIDE" };
    const bool cable = modulations != nullptr && i >= 0 && i < kTableSize && modulations[i].IsCable();
    ParameterFace face;
    face.focused = focused;
    if (i == kSwitch || i == kChannel)
    {
        // For kChannel the kind chosen here is replaced just below, so a cable changes only the
        // face of kSwitch.
        face.kind = i == kSwitch && cable ? ParameterFace::knobLabel : ParameterFace::powerSwitch;
        face.caption = i == kChannel ? "S" : " ";
        if (i == kChannel)
            face.kind = ParameterFace::syncSwitch;
    }
    else if (i >= 6 && i <= 8)
        face.kind = ParameterFace::knobLabel;
    else
    {
        // A cabled parameter shows a label with its caption; an uncabled one shows its value along
        // with the highest it can take. The caption index is i - 2, so parameter 4 takes "CC 74".
        face.caption = i >= kStrike && i <= kGlide ? captions[i - kStrike] : "";
        face.kind = cable ? ParameterFace::knobLabel : ParameterFace::valueLabel;
        face.captioned = cable && i >= kStrike && i <= kGlide;
        if (!cable && modulations != nullptr && i >= 0 && i < kTableSize)
        {
            face.value = float(modulations[i].Value());
            face.highest = modulations[i].HighestValue();
        }
    }
    tex->Clear();
    DrawFace(tex, face);
}
