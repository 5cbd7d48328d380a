/*
 * Splits each block into the tracked voices' harmonics and a residual, and mixes both back after
 * the script has changed them. MatchVoices first brings the renderers in line with the frame,
 * CallProcessVoice then shows the script the voices, and after that the samples run through the
 * live renderers one after another. Each renderer is either in live or in spare, and moves between
 * the two lists only in MatchVoices.
 */
#include "modules/effects/halvard/ScriptedNHXEffect.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kHarmonics = ScriptedVoiceRenderer::kHarmonics;
constexpr double kResidualRiseMs = 10.0, kResidualFallMs = 1000.0;

// The factor that shrinks a follower's distance to its target at each sample, so that over the
// given time it shrinks by exp(-kLn100) in total. For 10 ms at 44100 that takes 441 samples.
double OnePoleCoefficient(double rate, double ms)
{
    return std::exp(-ScriptedVoiceRenderer::kLn100 / (rate * ms / 1000.0));
}
}

ScriptedNHXEffect::ScriptedNHXEffect(int effectId, const ScriptedModuleTable& plainEntries,
                                     const ScriptedContextTable* bound, void* scriptContext)
    : ScriptedEffect(effectId, plainEntries, bound, scriptContext), pool(new ScriptedVoiceRenderer[kPoolSize])
{
    // Filled from the back, so that taking from the end of spare hands out pool[0] first.
    for (int i = kPoolSize - 1; i >= 0; --i)
        spare[numSpare++] = &pool[size_t(i)];
    residualRise = OnePoleCoefficient(44100.0, kResidualRiseMs);
    residualFall = OnePoleCoefficient(44100.0, kResidualFallMs);
}

ScriptedNHXEffect::~ScriptedNHXEffect() = default;

void ScriptedNHXEffect::SetSampleRate(int rate)
{
    // A rate the host does not know yet counts as 44100, for the filters as for the script.
    const int r = rate > 0 ? rate : 44100;
    residualRise = OnePoleCoefficient(r, kResidualRiseMs);
    residualFall = OnePoleCoefficient(r, kResidualFallMs);
    residualEnvelope = 0.0;
    sampleRate = r;
    // The script writes its attack, release and bandwidth straight into the members, which keep
    // their values when there is no Prepare. Renderers read attack and bandwidth at each Tune but
    // the release time only in Begin, so a voice that is already live keeps its old release.
    if (entries.Prepare != nullptr)
        entries.Prepare(entryContext, id, r, kHarmonics, &attackMs, &releaseMs, &bandwidth);
}

// Works in a fixed order: pair voices with renderers by note, release those whose note has gone,
// return dead ones to the pool, then tune the rest. When two voices share a note, the later one
// overwrites the voice of the shared renderer.
void ScriptedNHXEffect::MatchVoices(const VoderirFrame& frame)
{
    bool seen[kNotes] = {};
    const int voices = frame.voices.LiveCount();
    for (int i = 0; i < voices; ++i)
    {
        const VoderirFrame::Voice& v = frame.voices.voices[i];
        if (v.note < 0 || v.note >= kNotes)
            continue; // no renderer for a note outside the MIDI range
        ScriptedVoiceRenderer* renderer = nullptr;
        for (int k = 0; k < numLive && renderer == nullptr; ++k)
            if (live[k]->voice.note == v.note)
                renderer = live[k];
        if (renderer != nullptr)
        {
            renderer->voice = v;
            // Age 1 marks a newly struck note. Restart cancels a running release but keeps gain
            // and filter state, so the sound goes on from its present level.
            if (v.age == 1)
                renderer->Restart();
        }
        else if (numSpare > 0)
        {
            renderer = spare[--numSpare];
            renderer->Begin(*this);
            renderer->voice = v;
            live[numLive++] = renderer;
        }
        seen[v.note] = true;
    }
    for (int k = 0; k < numLive; ++k)
        if (!seen[live[k]->voice.note])
            live[k]->Release();
    // Compacts the list in place; kept never passes k, so no unread slot is overwritten. The order
    // survives, and it matters because each renderer works on what the ones before it left.
    int kept = 0;
    for (int k = 0; k < numLive; ++k)
    {
        if (live[k]->IsDead())
            spare[numSpare++] = live[k];
        else
            live[kept++] = live[k];
    }
    numLive = kept;
    // Releasing renderers are tuned too, from the last voice stored in them.
    for (int k = 0; k < numLive; ++k)
        live[k]->Tune(live[k]->voice, frame.toneSettings);
}

void ScriptedNHXEffect::CallProcessVoice(const VoderirFrame& frame)
{
    if (entries.ProcessVoice == nullptr)
        return;
    uint8_t notes[kMaxScriptVoices];
    float ages[kMaxScriptVoices], frequencies[kMaxScriptVoices];
    // The voice record interleaves amplitudes with frequencies; the script gets them packed.
    float levels[kMaxScriptVoices][kHarmonics];
    const float* levelPointers[kMaxScriptVoices];
    const int count = std::min(frame.voices.LiveCount(), kMaxScriptVoices);
    for (int i = 0; i < count; ++i)
    {
        const VoderirFrame::Voice& v = frame.voices.voices[i];
        // An outlying note is clamped rather than skipped, so the entries of all the arrays stay
        // aligned with the frame's voices.
        notes[i] = uint8_t(std::clamp(v.note, 0, kNotes - 1));
        ages[i] = float(v.age) * frame.durationInMs;
        frequencies[i] = float(PitchToHz(v.Pitch()));
        for (int h = 0; h < kHarmonics; ++h)
            levels[i][h] = v.harmonics[h].smoothedAmplitude;
        // These pointers lead into this function's stack and are valid only during the
        // ProcessVoice call.
        levelPointers[i] = levels[i];
    }
    entries.ProcessVoice(entryContext, count, notes, ages, frequencies, levelPointers);
}

void ScriptedNHXEffect::Process(SignalBuffer& audio, const VoderirFrame& frame)
{
    StereoBlock* block = audio.AsStereo();
    if (block == nullptr)
        return;
    const int n = std::clamp(int(audio.count), 0, kMaxSignalSamples);
    // Only the left channel is read; the result is later written to both.
    for (int s = 0; s < n; ++s)
    {
        // One bad sample must not leave the band-passes at NaN for good.
        const float x = block->left[s];
        input[s] = std::isfinite(x) ? x : 0.0f;
    }

    MatchVoices(frame);
    CallProcessVoice(frame);

    const auto processSample = entries.ProcessSample;
    for (int s = 0; s < n; ++s)
    {
        // r starts as the input and passes through all live renderers, each taking out its own
        // harmonics, while sum gathers what they give back.
        double r = input[s], sum = 0.0;
        for (int k = 0; k < numLive; ++k)
        {
            ScriptedVoiceRenderer& renderer = *live[k];
            // Phase 1 goes to the first sample of a voice of age 1 and phase 2 to the others;
            // Render replaces either with 3 once the voice is released.
            const int phase = s == 0 && renderer.voice.age == 1 ? 1 : 2;
            double tonal = 0.0, residual = 0.0;
            renderer.Render(renderer.voice, phase, input[s], r, tonal, residual);
            sum += tonal;
            r = residual;
        }
        double out;
        if (processSample != nullptr)
        {
            const double a = std::abs(r);
            // Moves the envelope towards the residual's magnitude, quickly upwards and slowly
            // downwards. From 0 towards 1 with a factor of 0.99, one step gives (0 - 1) * 0.99 + 1
            // = 0.01.
            residualEnvelope = (residualEnvelope - a) * (a > residualEnvelope ? residualRise : residualFall) + a;
            out = sum + processSample(entryContext, r, double(float(residualEnvelope)));
        }
        else
            out = sum + r;
        block->left[s] = block->right[s] = float(out);
    }
}
