#pragma once
// One tracked note inside the transient and tonal amp: two banks of eleven resonant band-passes
// tuned to the note's harmonics, the first on the amp's input, the second in series on the
// residual, which loses each harmonic as the voice gain E rises. The tonal part is each band of
// the input, weighted by the tone record's harmonic gains, until the harmonic's oscillator takes
// over; 99 partial oscillators follow a per-note level profile when the tone record lends one.

#include "modules/framework/VoderirFrame.h"

struct SplitterSettings
{
    double rate = 0.0;
    int attackMs = 7;
    int releaseMs = 100;
    double bandwidth = 10.0;
    float blockMs = 0.0f; // the duration of one split block
    // The length of the block being split: the partials' ramps span it, and the profile walks
    // one position per 256 samples however the input is cut.
    int blockSamples = 256;
};

class SplitterVoiceRenderer : public VoderirFrame::VoiceRenderer
{
public:
    static constexpr int kHarmonics = 11, kPartials = 99;
    static constexpr int kFirstFreePartial = 12; // partials from here on sound as oscillators at once
    static constexpr int kBandCount = 12;
    static constexpr int kBlock = 256; // the split's block, and the samples per profile position
    static constexpr double kLn10001 = 9.2104403669765;
    static constexpr double kDeadGain = 1e-9;
    static constexpr double kHighestPartialHz = 10000.0;
    static constexpr double kResonance = 1.99526231497;
    // Above this share of the rate a band-pass's tangent runs away and the section passes nothing.
    static constexpr double kHighestSectionShare = 0.49;
    // Limits that keep a foreign frame's extreme levels from overflowing the synthesis.
    static constexpr double kLargestLevel = 1e4, kLargestAmplitude = 1e6;
    static constexpr float kLargestGain = 1e3f;

    // Taken from the amp's pool for a note: every state cleared, the gain's fall set from the
    // settings' release time.
    void Begin(const SplitterSettings& settings);

    void Restart() override;
    void Tune(const VoderirFrame::Voice& voice, const ToneSettings& tone) override;
    void Render(const VoderirFrame::Voice& voice, int phase, double input, double residualIn, double& tonalOut,
                double& residualOut) override;
    void Release() override;
    bool IsDead() const override { return dead; }
    int ReleaseMark() const override { return releaseMark; }

    // Render for count samples in place: residual[s] in and out, the tonal part added to tonal[s].
    // The same arithmetic as count calls of Render.
    void RenderBlock(const float* input, double* residual, double* tonal, int count);

    double Gain() const { return gain; }
    int RenderedSamples() const { return renderedSamples; }
    float HarmonicGain(int h) const { return h >= 1 && h <= kHarmonics ? gains[h - 1] : 0.0f; }
    bool Passes(int h) const { return h >= 1 && h <= kHarmonics && first[h - 1].passes; }
    bool Started(int p) const { return p >= 1 && p <= kPartials && started[p - 1]; }
    double PartialAmplitude(int p) const { return p >= 1 && p <= kPartials ? amplitudes[p - 1] : 0.0; }
    int ProfilePosition() const { return profileCounter; }

private:
    struct Section
    {
        double ic1 = 0.0, ic2 = 0.0;
        double a1 = 0.0, a2 = 0.0, a3 = 0.0;
        bool passes = false;

        double Step(double v, double damping)
        {
            const double t3 = v - ic2;
            const double t1 = a1 * ic1 + a2 * t3;
            const double t2 = ic2 + a2 * ic1 + a3 * t3;
            ic1 = 2.0 * t1 - ic1;
            ic2 = 2.0 * t2 - ic2;
            return damping * t1;
        }
    };

    void RenderSample(double input, double residualIn, double& tonalOut, double& residualOut);
    static double AttackStep(const SplitterSettings& settings);
    int BlockSamples() const;
    void TunePartials(const VoderirFrame::Voice& voice, const ToneSettings& tone);
    void TuneOscillators();

    const SplitterSettings* settings = nullptr;
    int32_t renderedSamples = 0;
    int32_t releaseMark = 0;
    bool dead = false;
    Section first[kHarmonics];
    Section second[kHarmonics];
    double k = 0.0;
    double f0 = 0.0;
    double gain = 0.0;
    double gainFall = 0.0;
    double attackStep = 1.0;
    float gains[kHarmonics] = {};
    double tonalTerms[kHarmonics] = {};
    double bands[kHarmonics] = {};
    double amplitudes[kPartials] = {};
    double increments[kPartials] = {};
    double phases[kPartials] = {};
    // Each sounding partial's sine as a rotating phasor, set from its phase at every Tune: the
    // same samples as the sine of the phase, without a sine per sample.
    double phasorCos[kPartials] = {}, phasorSin[kPartials] = {};
    double rotationCos[kPartials] = {}, rotationSin[kPartials] = {};
    // Set at every Tune, for the block: the partials that sound (started, audible, and not both
    // at amplitude 0 and staying there) and those whose amplitude moves.
    uint8_t sounding[kPartials] = {}, moving[kPartials] = {};
    int32_t soundingCount = 0, movingCount = 0;
    bool started[kPartials] = {};
    int32_t profileCounter = 0;
    int32_t profileWait = 0; // samples until the position moves on
};
