/*
 * Extracts one voice's harmonics from the signal with a chain of band-pass sections and leaves the
 * rest as the residual. Begin prepares a renderer for a new voice, Tune then sets the sections to
 * the voice's pitch once per block, and Render handles single samples. Release starts an
 * exponential fade that ends with the renderer marked dead, which tells the owner to take it back;
 * Restart calls that off.
 */
#include "modules/effects/halvard/ScriptedVoiceRenderer.h"

#include "modules/effects/halvard/ScriptedNHXEffect.h"
#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kBandwidthScale = 1.99526231497;
// A section tuned at or above this share of the rate would diverge (tan turns negative past
// half the rate), so it passes nothing instead.
constexpr double kHighestShareOfRate = 0.49;
constexpr int kPitchesAveraged = 7;

double RateOr44100(double rate)
{
    return rate > 0.0 ? rate : 44100.0;
}
}

void ScriptedVoiceRenderer::Begin(ScriptedNHXEffect& owner)
{
    effect = &owner;
    renderedSamples = releaseMark = 0;
    dead = false;
    for (Section& s : sections)
        s = Section {};
    for (Envelope& e : envelopes)
        e = Envelope {};
    gain = 0.0;
    attackStep = 0.0;
    const double samples = double(owner.GetReleaseMs()) * RateOr44100(owner.GetSampleRate()) / 1000.0;
    // After that many released samples the gain has shrunk by exp(-kLn10001); 100 ms at 44100 is
    // 4410 samples. A release time of zero gives the factor 0, which silences the voice at its
    // first released sample.
    gainFall = samples > 0.0 ? std::exp(-kLn10001 / samples) : 0.0;
    updated = false;
}

// The gain is deliberately left alone, so a voice caught in its release rises again from where it
// stands.
void ScriptedVoiceRenderer::Restart()
{
    dead = false;
    renderedSamples = releaseMark = 0;
}

void ScriptedVoiceRenderer::Tune(const VoderirFrame::Voice& v, const ToneSettings&)
{
    if (effect == nullptr)
        return;
    // Averaging the seven latest pitches steadies the filters against short pitch wobbles.
    double pitchSum = 0.0;
    for (int i = 0; i < kPitchesAveraged; ++i)
        pitchSum += double(v.pitchHistory.Ago(i));
    const double f0 = PitchToHz(pitchSum / kPitchesAveraged);
    const double rate = effect->GetSampleRate();
    const double k = 1.0 / (effect->GetBandwidth() * kBandwidthScale);
    for (int h = 1; h <= kHarmonics; ++h)
    {
        Section& s = sections[h - 1];
        const double f = double(h) * f0;
        const double g = std::tan(f * kPi / rate);
        // Coefficients of a trapezoidal state-variable filter: g sets the centre frequency, and a
        // larger bandwidth gives a smaller k.
        const double a1 = 1.0 / ((k + g) * g + 1.0);
        const double a2 = a1 * g, a3 = a2 * g;
        const bool passes = rate > 0.0 && f < kHighestShareOfRate * rate && std::isfinite(g) && std::isfinite(a1)
                            && std::isfinite(a2) && std::isfinite(a3) && std::isfinite(k);
        if (!passes)
        {
            // Clearing the section also drops its filter memory, so it starts from rest once its
            // frequency is back in range. At 44100 the limit is 21609 Hz.
            s = Section {};
            continue;
        }
        s.g = g;
        s.k = k;
        s.a1 = a1;
        s.a2 = a2;
        s.a3 = a3;
        s.passes = true;
    }
    // The gain's rise per sample: linear over the attack time, at most one second.
    double attack = std::min(double(effect->GetAttackMs()) * rate / 1000.0, rate);
    // Written as a negation so that NaN ends up here as well. The step is therefore at most 1; 7
    // ms at 44100 is 308.7 samples, a step of about 0.00324.
    if (!(attack >= 1.0))
        attack = 1.0;
    attackStep = 1.0 / attack;
    const double fall = std::exp(-kLn100 / (RateOr44100(rate) * 0.3));
    for (Envelope& e : envelopes)
    {
        // A rise factor of 0 makes the envelope jump to a louder level at once, while the fall is
        // spread over 0.3 seconds.
        e.rise = 0.0;
        e.fall = fall;
    }
    updated = true;
}

void ScriptedVoiceRenderer::Render(const VoderirFrame::Voice& v, int phase, double, double residualIn,
                                   double& tonalOut, double& residualOut)
{
    const bool released = releaseMark != 0;
    if (released)
    {
        gain *= gainFall;
        phase = 3;
        // Multiplying alone would approach zero without a clear end; the cut to exactly 0 is what
        // the test for dead below relies on.
        if (gain < kDeadGain)
            gain = 0.0;
    }
    else if (gain < 1.0)
        gain += attackStep;

    double x = double(float(residualIn));
    double band[kHarmonics], level[kHarmonics];
    // The sections run in series: each harmonic is subtracted before the next section listens. The
    // subtraction uses the same gain as the tonal output, so with no ProcessEq the two outputs add
    // up to the input, apart from rounding, even in the middle of a fade.
    for (int h = 0; h < kHarmonics; ++h)
    {
        Section& s = sections[h];
        double b = 0.0;
        if (s.passes)
        {
            const double t3 = x - s.ic2;
            const double t1 = s.a1 * s.ic1 + s.a2 * t3;
            const double t2 = s.ic2 + s.a2 * s.ic1 + s.a3 * t3;
            s.ic1 = 2.0 * t1 - s.ic1;
            s.ic2 = 2.0 * t2 - s.ic2;
            // Scaling by k brings the band-pass to unity gain at its centre, so a harmonic that is
            // exactly in tune can be taken out in full.
            b = s.k * t1;
        }
        band[h] = b;
        Envelope& e = envelopes[h];
        const double a = double(float(std::abs(b)));
        e.state = (e.state - a) * (a > e.state ? e.rise : e.fall) + a;
        level[h] = double(float(e.state));
        x -= gain * b;
    }

    const ScriptedContextTable& entries = effect->Entries();
    // The script may rewrite the bands in place. The residual has already been worked out from the
    // original ones, so this changes only the tonal sum.
    if (entries.ProcessEq != nullptr)
        entries.ProcessEq(effect->EntryContext(), v.note, phase, band, level);

    double sum = 0.0;
    for (double b : band)
        sum += b;
    tonalOut = gain * sum;
    residualOut = x;
    if (released && gain == 0.0)
        dead = true;
    ++renderedSamples;
}

void ScriptedVoiceRenderer::Release()
{
    // Only the first call sets the mark, since MatchVoices repeats the call in every block that
    // lacks the note. Zero means not released.
    if (releaseMark == 0)
        releaseMark = renderedSamples;
}
