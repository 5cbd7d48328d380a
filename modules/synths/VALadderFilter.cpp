/*
 * Solves a four-stage ladder without a delay in its feedback loop. UpdateCoefficients turns cutoff
 * and resonance into stage gains, and Tick uses them to compute the loop input directly, runs the
 * stages in series, mixes their outputs and saturates the mix. The saturator sits outside the
 * loop, so drive never alters the filter's state.
 */
#include "modules/synths/VALadderFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
}

void VALadderFilter::Reset()
{
    for (auto& s : stages)
    {
        s.z1 = 0.0;
        s.feedback = 0.0;
    }
}

void VALadderFilter::SetResonance(double r)
{
    kOffset = maxK * r;
    // UpdateCoefficients does not compare kOffset, so an impossible cutoff is stored to make it
    // run.
    lastCutoff = -1.0;
}

void VALadderFilter::UpdateCoefficients()
{
    // The mode is not compared either: a new mode takes effect only once this test lets SetWeights
    // run.
    if (cutoff == lastCutoff && resonanceInput == 0.0)
        return;
    lastCutoff = cutoff;
    k = std::clamp(4.0 * resonanceInput + kOffset, 0.0, maxK);

    // The prewarp is a polynomial in single precision.
    const float w = float(cutoff * twoPi * T * 0.5);
    const float p = w * (3.1415927f + w * w * (10.108047f + 55.787388f * w * w));
    // With T = 1 / sampleRate the factors cancel and g equals p.
    const double g = double(p) * (2.0 * sampleRate) * T * 0.5;
    const double G = g / (1.0 + g);
    for (auto& s : stages)
        s.alpha = G;
    // Each beta is the gain from a stage's state to the ladder output: stage 0 still passes three
    // stages, hence G cubed.
    stages[0].beta = G * G * G / (1.0 + g);
    stages[1].beta = G * G / (1.0 + g);
    stages[2].beta = G / (1.0 + g);
    stages[3].beta = 1.0 / (1.0 + g);
    gamma = G * G * G * G;
    alpha0 = 1.0 / (1.0 + k * gamma);
    SetWeights();
}

void VALadderFilter::SetWeights()
{
    struct Weights
    {
        double w0, w1, w2, w3, w4;
    };
    // With L as one low-pass stage, the high-pass rows expand (1 - L)^4 and (1 - L)^2, and the
    // four-pole band-pass is 4 L^2 (1 - L)^2.
    static constexpr Weights byMode[6] = {
        { 0, 0, 0, 0, 1 },   // four-pole low-pass
        { 0, 0, 1, 0, 0 },   // two-pole low-pass
        { 0, 0, 4, -8, 4 },  // four-pole band-pass
        { 0, 2, -2, 0, 0 },  // two-pole band-pass
        { 1, -4, 6, -4, 1 }, // four-pole high-pass
        { 1, -2, 1, 0, 0 },  // two-pole high-pass
    };
    const Weights& m = byMode[mode >= 0 && mode <= 5 ? mode : 0];
    w0 = m.w0;
    w1 = m.w1;
    w2 = m.w2;
    w3 = m.w3;
    w4 = m.w4;
}

double VALadderFilter::Tick(double x)
{
    double sigma = 0.0;
    for (const auto& s : stages)
        sigma += s.FeedbackOutput();
    // The fourth output is gamma * u + sigma; putting that into u = x - k * output and solving for
    // u gives this line.
    const double u = (x - k * sigma) * alpha0;
    const double y1 = stages[0].Tick(u);
    const double y2 = stages[1].Tick(y1);
    const double y3 = stages[2].Tick(y2);
    const double y4 = stages[3].Tick(y3);
    const double h = w0 * u + w1 * y1 + w2 * y2 + w3 * y3 + w4 * y4;

    const float s = float(std::max(0.0, 2.0 * drive + driveOffset));
    if (s <= 0.01f)
        return h;
    // A crossfade from clean to saturated; at s = 1 it meets the formula below, so the drive can
    // pass 1 without a jump.
    if (s < 1.0f)
        return (1.0 - s) * h + s * double(std::tanh(float(3.5 * h)));
    return double(std::tanh(float(3.5 * double(s) * h)));
}
