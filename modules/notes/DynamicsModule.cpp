/*
 * Keeps its own voices in a state frame and matches them to the input's by id. For each frame
 * ProcessFrame reads the knobs into one Settings, lets the voices it already has follow their
 * input, then admits the input voices of age 1. Strike and pressure both pass through LevelCurve,
 * the strike once on admission and the pressure in every Follow. Save writes only compression,
 * hold and tone.
 */
#include "modules/notes/DynamicsModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/FollowVoicesById.h"
#include "modules/notes/NoteAdmission.h"
#include "render/MouseState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
using Voice = VoderirFrame::Voice;

// A young voice has no level worth holding yet.
constexpr float kHoldAfterMs = 20.0f;
const Bounds kKnobBounds[3] = { { 0.0f, 0.11f, 1.0f, 0.22f }, { 0.0f, 0.33f, 1.0f, 0.22f }, { 0.0f, 0.55f, 1.0f, 0.22f } };
const int kKnobParameters[3] = { DynamicsModule::kCompress, DynamicsModule::kHold, DynamicsModule::kTone };

// A state value: no number (or out of float range) reads as 0, then clamped to 0..1.
float ParseUnit(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod takes the longest numeric start, so 0.7x gives 0.7; end stays at begin only when
    // nothing could be read.
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v) || std::abs(v) > 3.4e38)
        return 0.0f;
    return float(std::clamp(v, 0.0, 1.0));
}

// The descriptor's own value field, whatever drives it.
double Stored(const ModulationDesc* table, int i, double fallback)
{
    return table != nullptr && std::isfinite(table[i].scale) ? double(table[i].scale) : fallback;
}

double Modulated(const ModulationDesc* table, int i, double fallback)
{
    if (table == nullptr)
        return fallback;
    const double v = table[i].Value();
    return std::isfinite(v) ? v : fallback;
}

// Multiplies harmonic k's amplitudes by (k f0)^(B - 0.5).
void Tilt(Voice& v, float b)
{
    const float f0 = float(PitchToHz(v.Pitch()));
    // At b = 0.5 the exponent is 0 and the spectrum is unchanged. With f0 = 100 Hz, harmonic 4 is
    // multiplied by 20 at b = 1 and by 1/20 at b = 0.
    const float exponent = (1.0f - 2.0f * b) / 2.0f;
    for (int k = 1; k <= VoderirFrame::numHarmonics; ++k)
    {
        const float g = std::pow(1.0f / (float(k) * f0), exponent);
        Harmonic& h = v.harmonics[k - 1];
        h.smoothedAmplitude *= g;
        h.amplitude *= g;
    }
}
}

DynamicsModule::DynamicsModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, 2)
{
    state.controllers.reserve(notes::controllerCapacity);
    if (modulations != nullptr)
    {
        // The middle position is neutral: ReadSettings turns 0.5 into a gain of 1 or a tone of 0.
        for (int i : { kStrike, kPressure, kBrightness, kTone })
            modulations[i].SetValue(0.5);
        modulations[kCompress].SetValue(0.0);
        modulations[kHold].SetValue(0.0);
    }
    // Runs after the defaults, which would otherwise overwrite what it restores.
    RestoreState(data);
}

double DynamicsModule::LevelCurve(double level, double note, double w, double c)
{
    // Position of the note on a ramp from 0 at note 40 to 1 at note 76; it stays at 1 above and
    // goes negative below.
    const double h = std::min(1.0, (note - 40.0) / 36.0);
    // A positive w quietens low notes, a negative one high notes. For w = 1 and note 58, h and g
    // are both 0.5; for w = -1, note 76 gets 0.
    double g = w >= 0.0 ? 1.0 - (1.0 - h) * w : 1.0 + h * w;
    g = std::isfinite(g) ? std::clamp(g, 0.0, 1.0) : 0.0;
    double y = g * level / 100.0;
    // The exponent is below 1, so levels under 100 rise while 100 stays put: with c = 1, a
    // weighted level of 25 becomes 50.
    if (c > 0.0)
        y = std::pow(y, 1.0 / (1.0 + c));
    return 100.0 * y;
}

double DynamicsModule::HoldFactor(double holdMs, double frameMs)
{
    // The negated tests also catch values that are no number; a factor of 0 means no hold.
    if (!(holdMs > 0.0) || !(frameMs > 0.0))
        return 0.0;
    // Equals 10^(-frameMs / holdMs). With 10 ms frames and a hold of 1000 ms it is about 0.977,
    // and 100 such frames leave a tenth.
    const double d = std::exp(-std::log(10.0) / (holdMs / frameMs));
    return std::isfinite(d) ? d : 0.0;
}

bool DynamicsModule::Save(ByteBuffer& writer, FileTree*)
{
    writer.AppendKeyFloat("compression : ", Stored(modulations, kCompress, 0.0), true);
    writer.AppendKeyFloat("hold : ", Stored(modulations, kHold, 0.0), true);
    writer.AppendKeyFloat("tone : ", Stored(modulations, kTone, 0.5), true);
    return true;
}

bool DynamicsModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    for (const auto& child : data.tree->children)
    {
        const int i = child->name == "compression" ? kCompress
                      : child->name == "hold"      ? kHold
                      : child->name == "tone"      ? kTone
                                                   : -1;
        if (i < 0 || modulations == nullptr)
            continue;
        // A key without a value gives an empty text, which ParseUnit reads as 0.
        const std::string text = child->GetNumChildren() > 0 ? child->GetChild(0)->GetText(false) : std::string {};
        modulations[i].SetValue(ParseUnit(text));
    }
    return true;
}

void DynamicsModule::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
}

DynamicsModule::Settings DynamicsModule::ReadSettings(float frameMs) const
{
    // The audio side's table: the panel edits its own copy.
    const ModulationDesc* t = processModulations;
    Settings s;
    s.strikeGain = 2.0 * Stored(t, kStrike, 0.5);
    s.pressureGain = 2.0 * Stored(t, kPressure, 0.5);
    s.brightness = Stored(t, kBrightness, 0.5);
    s.compression = Stored(t, kCompress, 0.0);
    const double h = Modulated(t, kHold, 0.0);
    // Squaring gives short times more of the knob's travel: 0.5 is 2500 ms and 1 is 10000 ms.
    s.hold = HoldFactor(10000.0 * h * h, frameMs);
    s.tone = (Modulated(t, kTone, 0.5) - 0.5) * 2.0;
    return s;
}

void DynamicsModule::Follow(Voice& v, const Voice& in, const Settings& s, float ms, bool hold)
{
    double level = LevelCurve(s.pressureGain * notes::LevelAtLeastOne(in.Level()), v.note, s.tone, s.compression);
    // The held level comes from this voice's own history, not the input's, so the factor compounds
    // over the frames. The maximum lets a louder input take over at once: 80 held at 0.977 gives
    // about 78, which beats an input of 60 but not one of 90.
    if (hold && v.AgeInMs(ms) > kHoldAfterMs)
        level = std::max(level, double(notes::LevelAtLeastOne(v.levelHistory.Ago(1))) * s.hold);
    const float l = notes::LevelAtLeastOne(float(level));
    const float brightness = float(2.0 * s.brightness) * in.Brightness();
    v.Update(in.Pitch(), l, std::isfinite(brightness) ? brightness : 0.0f, ms);
    // Taken afresh from the input before each tilt; tilting the last result again would compound
    // the gains.
    v.SetHarmonics(in.harmonics);
    Tilt(v, float(s.brightness));
}

void DynamicsModule::Admit(const Voice& in, const Settings& s, float ms)
{
    // A new note replaces any voice sounding on the same semitone. The loop runs downwards so that
    // a removal does not disturb the indices still to be visited.
    const int rounded = notes::RoundedNote(in.Pitch());
    for (int i = state.voices.LiveCount() - 1; i >= 0; --i)
        if (notes::RoundedNote(state.voices.voices[i].Pitch()) == rounded)
            state.voices.RemoveVoiceAt(i);

    if (state.voices.LiveCount() >= kMaxNotes)
    {
        // When all places are taken the quietest voice gives way, the first one on a tie. If its
        // id is below 1 it stays, and the new note is turned away instead.
        int quietest = 0;
        for (int i = 1; i < state.voices.LiveCount(); ++i)
            if (notes::LevelAtLeastOne(state.voices.voices[i].Level())
                < notes::LevelAtLeastOne(state.voices.voices[quietest].Level()))
                quietest = i;
        if (state.voices.voices[quietest].id >= 1)
            state.voices.RemoveVoiceAt(quietest);
        if (state.voices.LiveCount() > kMaxNotes - 1)
            return;
    }

    const double strike = LevelCurve(s.strikeGain * in.strike, in.note, s.tone, s.compression);
    // The negated test also rejects a strike that is no number. Voices removed above stay removed.
    if (!(strike > 0.0) || !notes::IsPlayable(double(in.note)))
        return;
    Voice* v = state.voices.AddVoice(Voice(in.id, in.note, float(strike), float(in.note), false, 0));
    if (v == nullptr)
        return;
    // Set back by one because Follow updates the new voice again within this same frame; hold is
    // off as it has no earlier level of its own.
    --v->age;
    Follow(*v, in, s, ms, false);
}

const VoderirFrame* DynamicsModule::ProcessFrame(const VoderirFrame* input)
{
    if (input == nullptr)
        return &state;
    const float ms = input->durationInMs;
    const Settings s = ReadSettings(ms);
    state.CopyInfo(*input);
    state.durationInMs = ms;

    // Must come before admission, or a voice admitted in this frame would be followed twice.
    KeepVoicesFollowing(state, *input, [&](Voice& v, const Voice& in) { Follow(v, in, s, ms, true); });

    for (int i = 0; i < input->voices.LiveCount(); ++i)
        if (input->voices.voices[i].age == 1)
            Admit(input->voices.voices[i], s, ms);
    return &state;
}

void DynamicsModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    for (int k = 0; k < 3; ++k)
    {
        const int i = kKnobParameters[k];
        DrawKnob(parent, mouse, i, kKnobBounds[k], float(Modulated(modulations, i, 0.0)));
    }
}

std::optional<VoderirModule::ParameterFace> DynamicsModule::Describe(int i, bool focused)
{
    static const char* const captions[6] = { "STRIKE", "PRESSURE", "BRIGHTNESS", "COMPRESS", "HOLD PRESS", "TONE" };
    ParameterFace face;
    face.focused = focused;
    if (i == 7)
    {
        face.kind = ParameterFace::syncSwitch;
        face.caption = "A";
        return face;
    }
    if (i < 0 || i > kTone)
        return std::nullopt;
    face.kind = ParameterFace::valueLabel;
    // The gains and the brightness act by their stored value; the others follow modulation.
    face.value = float(i <= kBrightness ? Stored(modulations, i, 0.5) : Modulated(modulations, i, 0.0));
    face.caption = captions[i];
    return face;
}

void DynamicsModule::DrawParameter(int i, Texture* tex, bool focused)
{
    // Index 6 stays undrawn, while other indices without a face go to the base class.
    if (i == 6)
        return;
    if (const auto face = Describe(i, focused))
        DrawFace(tex, *face);
    else
        VoderirModule::DrawParameter(i, tex, focused);
}

PanelAppearance DynamicsModule::Apperance()
{
    PanelAppearance a;
    a.width = 1.5f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
