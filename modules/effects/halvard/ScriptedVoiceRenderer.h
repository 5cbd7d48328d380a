#pragma once
// One tracked note inside a scripted effect: eight resonant band-passes in series, tuned to the
// note's first eight harmonics, take those harmonics out of the residual signal; the script may
// reshape them; the voice gain E rises over the attack and decays after the release.

#include "modules/framework/VoderirFrame.h"

class ScriptedNHXEffect;

class ScriptedVoiceRenderer final : public VoderirFrame::VoiceRenderer
{
public:
    static constexpr int kHarmonics = 8;
    // ln 10001 and ln 100: the gain's fall per release time and the envelopes' per 300 ms.
    static constexpr double kLn10001 = 9.2104403669765, kLn100 = 4.605170185988091;
    static constexpr double kDeadGain = 1e-9;

    // Taken from the effect's pool for a note: every state cleared, the gain's fall fixed from
    // the effect's release time and rate.
    void Begin(ScriptedNHXEffect& owner);

    void Restart() override;
    void Tune(const VoderirFrame::Voice& voice, const ToneSettings& tone) override;
    void Render(const VoderirFrame::Voice& voice, int phase, double input, double residualIn, double& tonalOut,
                double& residualOut) override;
    void Release() override;
    bool IsDead() const override { return dead; }
    int ReleaseMark() const override { return releaseMark; }

    double Gain() const { return gain; }
    int RenderedSamples() const { return renderedSamples; }
    // Whether harmonic h (1..8) is within the rate's reach and passes sound.
    bool Passes(int h) const { return h >= 1 && h <= kHarmonics && sections[h - 1].passes; }

private:
    struct Section
    {
        double ic1 = 0.0, ic2 = 0.0;
        double g = 0.0, k = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
        bool passes = false;
    };
    struct Envelope
    {
        double rise = 0.0, fall = 0.0, state = 0.0;
    };

    ScriptedNHXEffect* effect = nullptr;
    int32_t renderedSamples = 0;
    int32_t releaseMark = 0;
    bool dead = false;
    Section sections[kHarmonics];
    Envelope envelopes[kHarmonics];
    double gain = 0.0;
    double gainFall = 0.0;
    double attackStep = 0.0; // fixed by Tune for the block
};
