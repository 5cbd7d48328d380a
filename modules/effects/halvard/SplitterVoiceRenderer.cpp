/*
 * Splits one note into a tonal part and a residual, sample by sample, with two filter banks and a
 * set of sine oscillators. Begin binds the settings, Tune prepares coefficients, ramps and index
 * lists for a block, and Render or RenderBlock then runs that block through RenderSample. Each
 * harmonic starts out sounding from its band and may pass to its oscillator inside Tune, using the
 * last band sample that RenderSample stored. The gain E scales both the tonal sum and what is
 * taken from the residual, and once Release has set a mark its decay to zero ends the voice.
 */
#include "modules/effects/halvard/SplitterVoiceRenderer.h"

#include "modules/effects/halvard/RoamBufferTable.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr int kProfileCycle = 1000, kProfileHalf = 500;
constexpr int kRestartPosition = 5;

double FiniteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}
}

void SplitterVoiceRenderer::Begin(const SplitterSettings& s)
{
    *this = SplitterVoiceRenderer(); // the voice copy too
    // Only the pointer is kept, so the settings must outlive the voice, and each Tune sees their
    // current values.
    settings = &s;
    // E falls by a factor of 10001 per release time: 100 ms at 48000 Hz spreads that over 4800
    // samples. A release of 0 makes the exponent minus infinity and the factor 0, which silences
    // the voice at its first released sample.
    gainFall = std::exp(-kLn10001 / (double(s.releaseMs) * s.rate / 1000.0));
    if (!std::isfinite(gainFall))
        gainFall = 0.0;
    std::fill(started + kFirstFreePartial - 1, started + kPartials, true);
    attackStep = AttackStep(s);
}

int SplitterVoiceRenderer::BlockSamples() const
{
    // Never 0, because TunePartials divides by it.
    return settings != nullptr ? std::clamp(settings->blockSamples, 1, kBlock) : kBlock;
}

double SplitterVoiceRenderer::AttackStep(const SplitterSettings& s)
{
    // E rises linearly over the attack time, min(attack, 1 s) in samples, at least one sample.
    double attack = std::min(double(s.attackMs) * s.rate / 1000.0, s.rate);
    // Written as a negation so that a NaN also ends up as one sample. 7 ms at 48000 Hz gives 336
    // samples and a step of 1/336.
    if (!(attack >= 1.0))
        attack = 1.0;
    return 1.0 / attack;
}

// Sends the harmonics back to their bands and clears the release. E, the partial amplitudes and
// the filter states are left as they are, so the voice goes on from its present level.
void SplitterVoiceRenderer::Restart()
{
    std::fill(std::begin(phases), std::end(phases), 0.0);
    std::fill(std::begin(phasorCos), std::end(phasorCos), 1.0);
    std::fill(std::begin(phasorSin), std::end(phasorSin), 0.0);
    std::fill(std::begin(gains), std::end(gains), 0.0f);
    std::fill(std::begin(tonalTerms), std::end(tonalTerms), 0.0);
    std::fill(std::begin(started), std::end(started), false);
    std::fill(started + kFirstFreePartial - 1, started + kPartials, true);
    renderedSamples = 0;
    releaseMark = 0;
    dead = false;
    profileCounter = kRestartPosition;
    // With no wait left the next Tune moves the position at once, from 5 to 6.
    profileWait = 0;
}

void SplitterVoiceRenderer::Release()
{
    // Zero stands for "not released", and a mark once set is kept, so repeated calls do not move
    // it.
    if (releaseMark == 0)
        releaseMark = renderedSamples;
}

void SplitterVoiceRenderer::Tune(const VoderirFrame::Voice& v, const ToneSettings& tone)
{
    const double rate = settings != nullptr ? settings->rate : 0.0;

    // The release time comes from the tone record; one that cannot be a time keeps the amp's own.
    double releaseMs = tone.roamC;
    if (!(releaseMs > 0.0) || !std::isfinite(releaseMs))
        releaseMs = settings != nullptr ? settings->releaseMs : 100.0;
    gainFall = FiniteOr(std::exp(-kLn10001 / (releaseMs * rate / 1000.0)), 0.0);
    if (settings != nullptr)
        attackStep = AttackStep(*settings);

    f0 = PitchToHz(double(v.Pitch()));
    // The damping of every section, and also the factor that brings a band's peak to unity in
    // Step. A larger bandwidth setting means less damping and a narrower band: 10 gives about
    // 0.0501.
    k = 1.0 / ((settings != nullptr ? settings->bandwidth : 10.0) * kResonance);
    for (int c = 1; c <= kHarmonics; ++c)
    {
        const double hz = double(c) * f0;
        // At 48000 Hz the limit is 23520 Hz, so a 2200 Hz note keeps harmonic 10 (22000 Hz) and
        // loses harmonic 11 (24200 Hz).
        bool passes = rate > 0.0 && hz < kHighestSectionShare * rate; // false for a pitch that is no number
        double a1 = 0.0, a2 = 0.0, a3 = 0.0;
        if (passes)
        {
            // The tangent compensates for the frequency warping of the digital filter, so the band
            // peaks at hz itself.
            const double g = std::tan(hz * kPi / rate);
            a1 = 1.0 / ((k + g) * g + 1.0);
            a2 = a1 * g;
            a3 = a2 * g;
            passes = std::isfinite(a1) && std::isfinite(a2) && std::isfinite(a3);
        }
        // Both banks share coefficients but keep their own states, since they hear different
        // signals.
        for (Section* s : { &first[c - 1], &second[c - 1] })
        {
            if (!passes)
                s->ic1 = s->ic2 = 0.0; // so that it starts clean once the note is in reach again
            s->passes = passes;
            s->a1 = a1;
            s->a2 = a2;
            s->a3 = a3;
        }
    }

    for (int h = 1; h <= kHarmonics; ++h)
    {
        const float g = tone.harmonicGains[h + 1]; // floats 16 to 26 of the record
        gains[h - 1] = std::isfinite(g) ? std::clamp(g, -kLargestGain, kLargestGain) : 0.0f;
    }
    // This order matters: TunePartials settles started, phases and increments, from which
    // TuneOscillators builds its lists.
    TunePartials(v, tone);
    TuneOscillators();
}

void SplitterVoiceRenderer::TuneOscillators()
{
    const double rate = settings != nullptr ? settings->rate : 0.0;
    soundingCount = movingCount = 0;
    for (int i = 0; i < kPartials; ++i)
    {
        // Listed before the audibility test, so a partial out of reach still follows its level and
        // has the right one when it returns.
        if (increments[i] != 0.0)
            moving[movingCount++] = uint8_t(i);
        // At 440 Hz partial 22 (9680 Hz) sounds and partial 23 (10120 Hz) does not. A rate of 0
        // fails here too, ahead of the division below.
        const bool audible = rate > 0.0 && double(i + 1) * f0 <= kHighestPartialHz;
        if (!audible || !started[i] || (amplitudes[i] == 0.0 && increments[i] == 0.0))
            continue; // adds exactly 0 this block
        sounding[soundingCount++] = uint8_t(i);
        const double step = kTwoPi * double(i + 1) * f0 / rate;
        rotationCos[i] = std::cos(step);
        rotationSin[i] = std::sin(step);
        // Rebuilding the phasor from its angle each block removes the drift in length that
        // repeated rotation brings.
        phasorCos[i] = std::cos(kTwoPi * phases[i]);
        phasorSin[i] = std::sin(kTwoPi * phases[i]);
    }
}

void SplitterVoiceRenderer::TunePartials(const VoderirFrame::Voice& v, const ToneSettings& tone)
{
    // Where each oscillator's phasor has turned to, as a fraction of a cycle.
    for (int i = 0; i < kPartials; ++i)
        if (phasorCos[i] != 0.0 || phasorSin[i] != 0.0)
        {
            const double turn = std::atan2(phasorSin[i], phasorCos[i]) / kTwoPi;
            // atan2 yields -0.5 to 0.5 of a cycle; -0.25 becomes 0.75.
            phases[i] = turn < 0.0 ? turn + 1.0 : turn;
        }

    // The profile position walks up and down over 1000 blocks of 256 samples: it moves on at the
    // block that starts each 256 samples of the renderer's life (or since its restart).
    const int blockSamples = BlockSamples();
    // With blocks of 100 samples the wait runs 156, 56, -44, so the fourth block, which starts at
    // sample 300, moves the position on.
    for (; profileWait <= 0; profileWait += kBlock)
        profileCounter = (profileCounter + 1) % kProfileCycle;
    profileWait -= blockSamples;
    // Folds the counter into 0 to 500 and back: 499, 500 and 501 give 499, 500 and 499.
    const int position = profileCounter < kProfileHalf ? profileCounter : kProfileCycle - profileCounter;
    const auto* table = static_cast<const RoamBufferTable*>(tone.source);
    const uint8_t* row = table != nullptr ? table->ProfileRow(v.note, position) : nullptr;

    double scale = 0.0;
    if (row != nullptr)
    {
        const double attackMs = tone.roamA;
        const double age = double(std::max(v.age, 0));
        const double blockMs = settings != nullptr ? settings->blockMs : 0.0;
        double ramp = attackMs > 0.0 && std::isfinite(attackMs) ? std::min(1.0, age * blockMs / attackMs) : 1.0;
        if (!(ramp >= 0.0))
            ramp = 0.0;
        const float level = v.Level();
        // A level of 128 gives a factor of exactly 1, as 128 squared is 16384. Levels up to 1, and
        // NaN, count as 1.
        const double l = level > 1.0f ? std::min(double(level), kLargestLevel) : 1.0;
        scale = ramp * FiniteOr(tone.roamB, 0.0) * l * l / 16384.0;
    }

    for (int p = 1; p <= kPartials; ++p)
    {
        const int i = p - 1;
        // A row byte of 250 stands for 0 dB and each 2.5 steps for 1 dB: 225 is -10 dB, 0 is -100
        // dB.
        double target = row != nullptr ? scale * DBToGain((float(row[p]) - 250.0f) / 2.5f, -100.0f) : 0.0;
        // Decides whether a harmonic still on its band goes over to its oscillator, which happens
        // once the profile's level is no lower than the measured one. After that it stays there
        // until Restart or Begin.
        if (p <= kHarmonics && !started[i])
        {
            const double measured = std::clamp(FiniteOr(v.harmonics[i].amplitude, 0.0), 0.0, kLargestAmplitude);
            if (target < measured)
                target = measured; // the harmonic stays with its band
            else
            {
                // The oscillator takes over where the band's last tonal term stood.
                const double t = tonalTerms[i];
                if (t == 0.0)
                    phases[i] = 0.0;
                else
                {
                    double ratio = t / amplitudes[i];
                    if (!std::isnormal(ratio))
                        ratio = t > 0.0 ? 1.0 : -1.0;
                    // The arc sine finds the phase from the last term: a term of 0.05 at amplitude
                    // 0.1 has ratio 0.5 and phase 1/12. The result lies within a quarter cycle of
                    // zero.
                    phases[i] = std::asin(std::clamp(ratio, -1.0, 1.0)) / kTwoPi;
                    const double a = t / (double(gains[i]) * std::sin(kTwoPi * phases[i]) * gain);
                    amplitudes[i] = std::isnormal(a) ? std::clamp(a, -kLargestAmplitude, kLargestAmplitude) : 0.0;
                }
                // Needed even if the partial is inaudible: TuneOscillators would then skip it, and
                // the next Tune would read the phase back from a stale phasor.
                phasorCos[i] = std::cos(kTwoPi * phases[i]);
                phasorSin[i] = std::sin(kTwoPi * phases[i]);
                started[i] = true;
            }
        }
        if (!std::isfinite(target))
            target = 0.0;
        const double g = p <= 8 ? double(gains[i]) : 1.0;
        const double goal = std::clamp(g * target * gain, -kLargestAmplitude, kLargestAmplitude);
        // From 0.2 to 0.712 over 256 samples is 0.002 per sample. Rendering more samples than
        // blockSamples before the next Tune would overshoot the goal.
        increments[i] = (goal - amplitudes[i]) / double(blockSamples); // there by the block's end
    }
}

void SplitterVoiceRenderer::Render(const VoderirFrame::Voice&, int, double input, double residualIn, double& tonalOut,
                                   double& residualOut)
{
    RenderSample(input, residualIn, tonalOut, residualOut);
}

void SplitterVoiceRenderer::RenderBlock(const float* input, double* residual, double* tonal, int count)
{
    for (int s = 0; s < count; ++s)
    {
        double part = 0.0;
        // The residual goes in by value, so its old sample is read before the new one is written
        // to the same place.
        RenderSample(input[s], residual[s], part, residual[s]);
        tonal[s] += part;
    }
}

inline void SplitterVoiceRenderer::RenderSample(double input, double residualIn, double& tonalOut,
                                                double& residualOut)
{
    if (releaseMark == 0)
    {
        if (gain < 1.0)
            gain += attackStep;
    }
    else
    {
        gain *= gainFall;
        // An exact zero is what the test for a dead voice below waits for. From E = 1 it comes
        // after about 2.25 release times.
        if (gain < kDeadGain)
            gain = 0.0;
    }

    double residual = residualIn;
    double tonal = 0.0;
    for (int h = 0; h < kHarmonics; ++h)
    {
        bands[h] = first[h].passes ? first[h].Step(input, k) : 0.0;
        // Each section filters what the ones before it left over. It steps even while E is small,
        // so its state is already settled when the subtraction grows.
        if (second[h].passes)
            residual -= gain * second[h].Step(residual, k);
        if (!started[h])
        {
            // Kept for TunePartials, which derives the oscillator's starting phase from it.
            tonalTerms[h] = double(gains[h]) * bands[h] * gain;
            tonal += tonalTerms[h];
        }
    }

    for (int j = 0; j < soundingCount; ++j)
    {
        const int i = sounding[j];
        tonal += phasorSin[i] * amplitudes[i] * gain;
        // Both old values are copied first, because each new one depends on the two of them.
        const double c = phasorCos[i], s = phasorSin[i];
        phasorCos[i] = c * rotationCos[i] - s * rotationSin[i];
        phasorSin[i] = s * rotationCos[i] + c * rotationSin[i];
    }

    if (releaseMark > 0 && gain == 0.0)
        dead = true;
    for (int j = 0; j < movingCount; ++j)
    {
        const int i = moving[j];
        // Runs after the sample is summed, so a ramp begins at the old amplitude. The floor stops
        // rounding from taking a fade below zero.
        amplitudes[i] = std::max(0.0, amplitudes[i] + increments[i]);
    }
    if (renderedSamples < INT32_MAX) // a note held for many hours keeps a positive release mark
        ++renderedSamples;
    tonalOut = tonal;
    residualOut = residual;
}
