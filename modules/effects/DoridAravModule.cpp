/*
 * Puts seven knobs and a response display on top of a GainProcessor. The knob values live in
 * modulations; SetSampleRate builds a new processor from them and publishes it, and ProcessAudio
 * runs whichever one is current. While drawing, a moved knob is passed on to the processor and,
 * for the tone controls, the curve is recomputed. The curve comes from its own set of filters, so
 * drawing never touches the state of the audio path.
 */
#include "modules/effects/DoridAravModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/AmpStripRecords.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "render/Texture.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DoridArav
{
namespace
{
constexpr Bounds kWhole { 0.0f, 0.0f, 1.0f, 1.0f };
const char* const kKeys[DoridAravModule::kKnobs] = { "gain", "noisegate", "low", "midamount", "mid", "high", "drive" };
// Positions from 0 to 1 within the processor's ranges, in knob order. For example 0.35 of 0..30 dB
// is 10.5 dB, and 0.27 of notes 40..128 is 63.76, rounded to note 64.
const float kDefaults[DoridAravModule::kKnobs] = { 0.35f, 0.5f, 0.0f, 0.5f, 0.27f, 1.0f, 0.0f };

float Unit(double x)
{
    return x >= 0.0 ? float(std::min(x, 1.0)) : 0.0f; // NaN reads as 0
}


// These knobs hold note numbers, so their text has to be converted to Hz.
bool IsNote(int i)
{
    return i == DoridAravModule::kLow || i == DoridAravModule::kMid || i == DoridAravModule::kHigh;
}
}

DoridAravModule::DoridAravModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, 1)
{
    // 1 is what ComputeResponseCurve stores for a magnitude of 0.
    curve.fill(1.0f);
    // Defaults go in before RestoreState, so whatever it does not set keeps its default.
    if (modulations != nullptr)
        for (int i = 0; i < kKnobs; ++i)
            modulations[i].SetValue(kDefaults[i]);
    markerTexture = api.CreateTexture(1);
    for (Texture*& label : labels)
        label = api.CreateTexture(1);
    RestoreState(data);
}

DoridAravModule::~DoridAravModule() = default;

bool DoridAravModule::Save(ByteBuffer& writer, FileTree*)
{
    for (int i = 0; i < kKnobs; ++i)
        WriteParameter(writer, kKeys[i], i);
    return true;
}

bool DoridAravModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    // Keys may come in any order; unknown names are skipped and absent ones leave their knob
    // unchanged.
    for (const auto& child : data.tree->children)
        for (int i = 0; i < kKnobs; ++i)
            if (child->name == kKeys[i])
                ReadParameter(*child, i, plain);
    return true;
}

bool DoridAravModule::LoadBinary(const uint8_t* bytes, int size)
{
    float values[kKnobs];
    const StripRecord record = ReadDoridAravRecord(bytes, size, values);
    // The array is filled only for this result. An accepted record without values still returns
    // true and leaves the knobs alone.
    if (record == StripRecord::values && modulations != nullptr)
        for (int i = 0; i < kKnobs; ++i)
            modulations[i].SetValue(values[i]);
    return record != StripRecord::refused;
}

void DoridAravModule::SetSampleRate(bool, int rate, int blockSize)
{
    sampleRate = rate;
    // Built and prepared in full before Publish, so the audio thread cannot meet a half-made
    // processor. Filters, gate and delay line start afresh with it.
    auto next = std::make_shared<GainProcessor>(rate);
    next->setPlayConfigDetails(2, 2, rate, blockSize);
    next->prepareToPlay(rate, blockSize);
    // Setting values after prepareToPlay is fine, because the first block compares them with the
    // caches. The processor's level has no knob and stays at its default of -10 dB.
    for (int i = 0; i < kKnobs; ++i)
        next->Parameter(i).setValue(modulations != nullptr ? Unit(float(modulations[i].Value())) : kDefaults[i]);
    // The old processor goes once no audio step can see it, never on the audio thread.
    processor.Publish(std::move(next));
    // Raised after Publish, so the draw that clears it computes the curve from the new processor.
    refreshDisplay.store(true);
}

const VoderirFrame* DoridAravModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    // p holds this processor for the whole call, even if another is published meanwhile. Without
    // one the audio passes unchanged.
    const auto p = processor.Read();
    if (!p)
        return frame;
    StereoBlock* s = audio.AsStereo();
    p->ProcessStereo(s->left, s->right, std::clamp(int(audio.count), 0, kMaxSignalSamples));
    return frame;
}

void DoridAravModule::SetProcessorParameter(int i, double value)
{
    if (const auto p = processor.Get())
        p->Parameter(i).setValue(Unit(value)); // the plain atomic, no host notification
}

std::string DoridAravModule::ValueText(int i)
{
    const auto p = processor.Get();
    if (p == nullptr || i < 0 || i >= kKnobs)
        return {};
    juce::RangedAudioParameter& parameter = p->Parameter(i);
    // Cuts off the decimals without rounding, so 10.5 shows as "10dB". For a note knob the text is
    // the note number itself, which is converted and rounded to whole Hz.
    const juce::String text = parameter.getText(parameter.getValue(), 1024).upToFirstOccurrenceOf(".", false, false);
    if (!IsNote(i))
        return (text + "dB").toStdString();
    const int hz = int(std::floor(PitchToHz(text.getIntValue()) + 0.5));
    return std::to_string(hz) + "Hz";
}

SteppedFace DoridAravModule::Describe(int i, bool focused)
{
    SteppedFace face;
    face.focused = focused;
    // The index just past the last knob stands for the power switch, which has no parameter behind
    // it. DrawParameter lets it through for that reason and leaves other outside indices to the
    // base class.
    if (i == kKnobs)
    {
        face.kind = ParameterFace::powerSwitch;
        face.caption = "A";
        return face;
    }
    face.kind = ParameterFace::valueLabel;
    face.value = modulations != nullptr ? float(modulations[i].Value()) : 0.0f;
    face.highest = 1.0f;
    if (const auto p = processor.Get())
        face.caption = p->Parameter(i).getName(64).toUpperCase().toStdString();
    face.text = ValueText(i);
    return face;
}

void DoridAravModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (i < 0 || i > kKnobs)
    {
        VoderirModule::DrawParameter(i, tex, focused);
        return;
    }
    DrawSteppedFace(tex, Describe(i, focused), Style());
}

PanelAppearance DoridAravModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = 3.0f;
    return a;
}

void DoridAravModule::ComputeResponseCurve()
{
    const auto p = processor.Get();
    if (p == nullptr || sampleRate <= 0)
        return;
    const auto note = [&](int i) { return p->Parameter(i).getText(p->Parameter(i).getValue(), 1024).getIntValue(); };
    const int bassCut = note(GainProcessor::kBassCut), midFreq = note(GainProcessor::kMidFreq);
    const int driveTone = note(GainProcessor::kDriveTone);
    // The display spans notes 20 to 140, so note 64 sits at 44 / 120 = 0.367. The lowest bass cut,
    // note 14, falls at -0.05, and DrawControls then leaves its marker out.
    bassCutMarker = float(bassCut - 20) / 120.0f;
    midMarker = float(midFreq - 20) / 120.0f;
    toneMarker = float(driveTone - 20) / 120.0f;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const double fs = sampleRate;
    const auto below = [fs](double hz) { return std::clamp(hz, 1.0, 0.49 * fs); };
    juce::RangedAudioParameter& midGain = p->Parameter(GainProcessor::kMidGain);
    // w is the knob position, not decibels: the peak filter below maps it to -20..20 dB, so 0.75
    // gives 10 dB, a factor of 3.16. Its first filter, with gain 0.3162, mirrors the fixed 10 dB
    // cut at 800 Hz in the audio path.
    const float w = midGain.convertFrom0to1(midGain.getValue()) <= -100.0f ? 0.0f : midGain.getValue();
    const Coefficients::Ptr filters[4] = {
        Coefficients::makePeakFilter(fs, below(800.0), 0.701f, 0.3162f),
        Coefficients::makePeakFilter(fs, below(PitchToHz(midFreq)), 0.701f, std::pow(10.0f, 0.05f * (40.0f * w - 20.0f))),
        Coefficients::makeLowPass(fs, below(PitchToHz(driveTone)), 0.701f),
        Coefficients::makeHighPass(fs, below(PitchToHz(bassCut)), 0.701f),
    };
    // Stays in the middle if the mid note is not among the computed points.
    midLevel = 0.5f;
    for (int k = 0; k < kComputedPoints; ++k)
    {
        const double hz = PitchToHz(20 + k);
        double m = 1.0;
        // The filters act in series, so their magnitudes multiply.
        for (const auto& f : filters)
            m *= f->getMagnitudeForFrequency(hz, fs);
        // The square root flattens the scale, and louder means a smaller value: magnitude 1 gives
        // 0.5, 4 gives 0 and 0 gives 1. Anything above 4 is held at 0.
        curve[size_t(k)] = std::clamp(float(0.5 - (std::sqrt(m) - 1.0) * 0.5), 0.0f, 1.0f);
        if (20 + k == midFreq)
            midLevel = curve[size_t(k)];
    }
}

void DoridAravModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (headerTexture != nullptr)
        headerTexture->DrawInsetPanel(0.0f, 0.0f, 1.0f, 1.0f);
    if (bodyTexture != nullptr)
        bodyTexture->DrawInsetPanel(0.025f, 0.11f, 0.95f, 0.33f);
    if (markerTexture != nullptr)
        markerTexture->DrawRectangle(kWhole, 0.0f, 0.0f, Style().titleColor);
    const char* const texts[3] = { "LOW", "MID", "HIGH" };
    for (int i = 0; i < 3; ++i)
        if (labels[i] != nullptr)
            labels[i]->DrawText(texts[i], kWhole, Style().titleColor, 1, 0);
}

void DoridAravModule::DrawKnobRow(const Sprite& parent, MouseState& mouse, Bounds area, const int* knobs, int count,
                                  bool eq)
{
    const auto p = processor.Get();
    const Sprite row = api.MakeSprite(parent, area, 0.0f);
    for (int k = 0; k < count; ++k)
    {
        const int i = knobs[k];
        const Sprite cell = api.MakeSprite(row, Bounds { float(k) / float(count), 0.0f, 1.0f / float(count), 1.0f }, 1.0f);
        // modulations is used unchecked, so callers must have ruled out null, as DrawControls
        // does.
        if (api.Knob(cell, i, modulations[i], mouse))
        {
            SetProcessorParameter(i, modulations[i].Value());
            // Only the tone knobs shape the curve; input gain, gate and drive do not enter it.
            if (eq)
                ComputeResponseCurve();
        }
        // The position is read back from the processor, so the face shows the value the audio path
        // uses.
        if (Texture* tex = GetParameterTexture(i))
            api.DrawSprite(cell, *tex, kWhole, 1.0f, p != nullptr ? p->Parameter(i).getValue() : 0.0f);
    }
}

void DoridAravModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    if (processor.IsEmpty() || modulations == nullptr)
        return;
    // Deferred from SetSampleRate, so the curve is computed while drawing.
    if (refreshDisplay.exchange(false))
        ComputeResponseCurve();
    const int eqKnobs[4] = { kLow, kMidAmount, kMid, kHigh };
    DrawKnobRow(parent, mouse, Bounds { 0.0f, 0.44f, 1.0f, 0.22f }, eqKnobs, 4, true);
    const int rowKnobs[3] = { kGain, kNoisegate, kDrive };
    DrawKnobRow(parent, mouse, Bounds { 0.02f, 0.77f, 0.96f, 0.22f }, rowKnobs, 3, false);

    const Sprite display = api.MakeSprite(parent, Bounds { 0.025f, 0.11f, 0.95f, 0.33f }, 0.0f);
    if (markerTexture != nullptr)
    {
        const auto strip = [&](float x) { api.DrawSprite(display, *markerTexture, Bounds { x, 0.0f, 0.009f, 1.0f }, 0.0f); };
        if (bassCutMarker > 0.0f)
            strip(bassCutMarker);
        strip(midMarker);
        strip(toneMarker);
        // The horizontal line crosses the mid marker at the curve's height there.
        api.DrawSprite(display, *markerTexture, Bounds { 0.0f, midLevel, 1.0f, 0.018f }, 0.0f);
    }
    for (int k = 0; k < kDrawnPoints; ++k)
    {
        // Pairs of x and y; dividing by one less than the count puts the last point exactly at 1.
        linePoints[size_t(2 * k)] = float(k) / float(kDrawnPoints - 1);
        linePoints[size_t(2 * k + 1)] = curve[size_t(k)];
    }
    DrawLine(display, linePoints.data(), kDrawnPoints, 0.05f);
}
}

DoridAravProcessor::DoridAravProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "DoridArav", hostId)
{
    BuildModule<DoridArav::DoridAravModule>(data);
}

DoridArav::DoridAravModule& DoridAravProcessor::Module()
{
    // The cast relies on the constructor having built exactly this module type.
    return *static_cast<DoridArav::DoridAravModule*>(GetModule());
}
