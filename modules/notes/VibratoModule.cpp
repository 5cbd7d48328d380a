/*
 * Keeps a state frame whose voices follow the input's by id, their pitch shifted by a sine that
 * begins after the onset delay. ProcessFrame first updates the voices it holds and then admits
 * input voices of age 1. PostProcess publishes the loudest voice of a result for the panel's
 * meters and stores the beat position used by later knob evaluations. Sample rate and beat
 * position are atomics because the audio side and the panel share them, and both sides evaluate
 * knobs through ValueFor.
 */
#include "modules/notes/VibratoModule.h"

#include "engine/PlayHeadInfo.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/notes/FiniteInput.h"
#include "modules/notes/FollowVoicesById.h"
#include "modules/notes/NoteAdmission.h"
#include "render/MouseState.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;

constexpr double kPi = 3.14159265358979323846;
const Bounds kKnobBounds[3] = { { 0.0f, 0.11f, 1.0f, 0.22f }, { 0.0f, 0.33f, 1.0f, 0.22f }, { 0.0f, 0.77f, 1.0f, 0.22f } };
// Indexed by parameter number, which starts at 1 for the knobs, so entry 0 is a blank.
const char* const kCaptions[4] = { "", "ONSET", "SPEED", "AMOUNT" };
constexpr VoderirModule::ParameterKey kSavedKnobs[] = {
    { "onset", VibratoModule::kOnset }, { "speed", VibratoModule::kSpeed }, { "amount", VibratoModule::kAmount }
};

// pitch: the input's pitch plus the vibrato; the voice's own when the input's is no number.
void Follow(Voice& v, const Voice& in, float offset, float ms)
{
    const float pitch = notes::FiniteOr(in.Pitch(), v.Pitch()) + offset;
    v.Update(notes::FiniteOr(pitch, v.Pitch()), notes::LevelAtLeastOne(in.Level()),
             notes::FiniteOr(in.Brightness(), v.Brightness()), ms);
    v.SetHarmonics(in.harmonics);
}
}

VibratoModule::VibratoModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, 2)
{
    state.controllers.reserve(notes::controllerCapacity);
    if (modulations != nullptr)
        for (int i : { kOnset, kSpeed, kAmount })
            modulations[i].SetValue(0.5);
    for (int i : { kOnset, kSpeed, kAmount })
        api.SetParameterFlags(0, i, 3);
    // Restoring comes after the defaults, which would otherwise overwrite the saved knobs.
    RestoreState(data);
}

bool VibratoModule::Save(ByteBuffer& writer, FileTree*) { return SaveParameters(writer, kSavedKnobs, 3); }

bool VibratoModule::Load(const LoadData& data) { return LoadParameters(data, kSavedKnobs, 3); }

double VibratoModule::FrameMs(int rate)
{
    return rate > 0 ? double(kSamplesPerAge) * 1000.0 / double(rate) : 0.0;
}

int VibratoModule::OnsetFrames(double onset, double frameMs)
{
    // Rounds to the nearest frame: at 48000 Hz a frame lasts 5.333 ms, so an onset of 0.5 s is
    // 93.75 frames and becomes 94.
    const double d = std::floor(onset * 1000.0 / frameMs + 0.5);
    // The limits keep the cast to int defined. A result that is no finite number becomes the
    // longest delay, so the note stays plain.
    return std::isfinite(d) && d < 1e9 ? (d > -1e9 ? int(d) : -1000000000) : 1000000000;
}

float VibratoModule::Offset(int age, double onset, double speed, double amount, double frameMs)
{
    if (!(frameMs > 0.0))
        return 0.0f;
    const int d = OnsetFrames(onset, frameMs);
    if (age < d)
        return 0.0f;
    // Time runs from the onset, so the sine starts at zero and the pitch does not jump. Speed 0.5
    // gives 1 + 5 * 0.5 = 3.5 Hz. Subtracting as doubles avoids int overflow with extreme delays.
    const double t = (double(age) - double(d)) * frameMs / 1000.0;
    const float offset = float(amount * std::sin(2.0 * kPi * (1.0 + 5.0 * speed) * t));
    return std::isfinite(offset) ? offset : 0.0f;
}

void VibratoModule::SetSampleRate(bool, int rate, int)
{
    sampleRate.store(rate, std::memory_order_relaxed);
}

float VibratoModule::ValueFor(const ModulationDesc* table, int i, const Voice& v) const
{
    if (table == nullptr)
        return 0.5f;
    const int rate = GetSampleRate();
    // Age 1 is sample offset 0, and an age of 0 is held there too. The upper limit, 8388607
    // frames, keeps the product with 256 inside int.
    const long long offset = std::clamp((long long) v.age - 1, 0LL, (long long) INT_MAX / kSamplesPerAge);
    const float value = table[i].ValueForVoice(&v, int(offset) * kSamplesPerAge, float(rate),
                                               float(beatPosition.load(std::memory_order_relaxed)));
    return std::isfinite(value) ? value : 0.0f;
}

const VoderirFrame* VibratoModule::ProcessFrame(const VoderirFrame* input)
{
    if (input == nullptr)
        return &state;
    const double frameMs = FrameMs(GetSampleRate());
    const float ms = input->durationInMs;
    const ModulationDesc* table = processModulations;
    state.CopyInfo(*input);
    state.durationInMs = ms;

    KeepVoicesFollowing(state, *input, [&](Voice& v, const Voice& in) {
        // The offset is taken before Follow updates the voice, so it uses the age from before that
        // update.
        const float offset = Offset(v.age, ValueFor(table, kOnset, v), ValueFor(table, kSpeed, v),
                                    ValueFor(table, kAmount, v), frameMs);
        Follow(v, in, offset, ms);
    });

    // Admission follows the update step, so a new voice is not given an offset in the same call. A
    // voice refused here is not tried again once its age has moved past 1.
    for (int i = 0, n = input->voices.LiveCount(); i < n; ++i)
        if (input->voices.voices[i].age == 1)
            Admit(input->voices.voices[i], ms);
    return &state;
}

void VibratoModule::Admit(const Voice& in, float ms)
{
    const int rounded = notes::RoundedNote(in.Pitch());
    // A new note replaces held ones sounding on the same semitone. This runs before the limit test
    // so that a replaced note frees its place, and backwards so that removals do not disturb the
    // indices still to come.
    for (int i = state.voices.LiveCount() - 1; i >= 0; --i)
        if (notes::RoundedNote(state.voices.voices[i].Pitch()) == rounded)
            state.voices.RemoveVoiceAt(i);
    if (state.voices.LiveCount() >= kMaxNotes)
        return;
    if (!(in.strike > 0.0f) || !notes::IsPlayable(double(in.note)))
        return;
    Voice* v = state.voices.AddVoice(Voice(in.id, in.note, in.strike, float(in.note), false, 0));
    if (v == nullptr)
        return;
    --v->age;
    Follow(*v, in, 0.0f, ms); // no vibrato in a note's first frame
}

void VibratoModule::PostProcess(const VoderirFrame* result)
{
    Voice copy;
    if (result != nullptr)
    {
        // Starts below zero so that a silent voice can still be chosen; on equal levels the
        // earlier voice wins. Without voices a default Voice is published, which clears the ended
        // note from the meters.
        float best = -1.0f;
        for (int i = 0, n = result->voices.LiveCount(); i < n; ++i)
        {
            const float level = notes::LevelAtLeastOne(result->voices.voices[i].Level());
            if (level > best)
            {
                best = level;
                copy = result->voices.voices[i];
            }
        }
    }
    loudest.Publish(copy);
    beatPosition.store(api.GetPlayHead().beatPosition, std::memory_order_relaxed);
}

VoderirFrame::Voice VibratoModule::LoudestVoice() const
{
    return loudest.Read();
}

float VibratoModule::Meter(int i) const
{
    const Voice v = LoudestVoice();
    const ModulationDesc* table = modulations;
    if (i == kOnset || i == kSpeed)
        return ValueFor(table, i, v);
    if (i != kAmount)
        return 0.0f;
    const float offset = Offset(v.age, ValueFor(table, kOnset, v), ValueFor(table, kSpeed, v),
                                ValueFor(table, kAmount, v), FrameMs(GetSampleRate()));
    // Centres the meter: an offset of -1 semitone shows as 0, none as 0.5 and +1 as 1.
    return 0.5f + 0.5f * offset;
}

void VibratoModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    for (int k = 0; k < 3; ++k)
        DrawKnob(parent, mouse, kOnset + k, kKnobBounds[k], Meter(kOnset + k));
}

void VibratoModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (i >= 0 && i <= kAmount)
        PaintKnob(i, tex, focused, kCaptions[i]);
}

PanelAppearance VibratoModule::Apperance()
{
    PanelAppearance a;
    a.width = 1.5f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
