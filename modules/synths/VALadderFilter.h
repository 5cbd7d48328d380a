#pragma once
// A four-pole ladder from four one-pole stages with global resonance feedback, six output mixes
// and an output saturator. Owners set cutoff, resonance input, rates and drive directly, then call
// UpdateCoefficients whenever cutoff or resonance input change; Tick neither allocates nor locks.

#include "modules/synths/VAOnePoleFilter.h"

class VALadderFilter
{
public:
    static constexpr double maxK = 3.88;

    // z1 and the feedback inputs of all four stages back to 0.
    void Reset();
    // The resonance base 3.88 x r; forces the next coefficient update.
    void SetResonance(double r);
    // Skipped while the cutoff equals the last one and the resonance input is exactly 0.
    void UpdateCoefficients();
    double Tick(double x);

    VAOnePoleFilter stages[4]; // stage 0 receives the input
    int mode = 0;              // 0 and above 5: four-pole low-pass (see the weights in the source)
    double lastCutoff = -1.0;
    double kOffset = 0.0;
    double k = 0.0;
    double gamma = 0.0;
    double alpha0 = 1.0;
    double w0 = 0.0, w1 = 0.0, w2 = 0.0, w3 = 0.0, w4 = 0.0;
    double cutoff = 0.0;
    double resonanceInput = 0.0;
    double sampleRate = 44100.0;
    double T = 1.0 / 44100.0;
    double driveOffset = 0.0;
    double drive = 0.0;

private:
    void SetWeights();
};
