/*
 * Builds a stereo reverb response from a seed. Its top bytes set the length, the shape of the
 * decay and the number of reflections; the late tail is filtered noise under the decay envelope,
 * and more noise under the reflection envelope is added on top. One juce::Random runs through all
 * the steps, so the order and number of draws are part of the result: a moved or extra draw
 * changes what existing seeds sound like.
 */
#include "modules/effects/convolution/GenerateReverbImpulseResponse.h"

#include "modules/effects/convolution/CubicSpline.h"

#include <algorithm>
#include <cmath>

namespace
{
// A trapezoidal state-variable filter step with damping 1.
struct StateVariable
{
    // bp stays readable after a step, because the shelf mix needs it besides the low-pass output.
    double s1 = 0.0, s2 = 0.0, bp = 0.0;

    double Lowpass(double x, double a1, double a2, double a3)
    {
        const double d = x - s2;
        bp = a1 * s1 + a2 * d;
        const double lp = s2 + a2 * s1 + a3 * d;
        s1 = 2.0 * bp - s1;
        s2 = 2.0 * lp - s2;
        return lp;
    }
};

double Uniform(juce::Random& r) { return r.nextDouble(); }

std::vector<float> BuildDecayEnvelope(juce::Random& random, int room, int damping, int length)
{
    const int k = ReverbControlPoints(room);
    // Earlier points block at most 2 / (5k) each, under 0.4 of the 0.9 range in all, so the redraw
    // loop can find a free place.
    const double spacing = 1.0 / (5.0 * k);
    std::vector<double> xs, ys;
    for (int j = 0; j < k; ++j)
    {
        double p;
        bool clear;
        do
        {
            p = Uniform(random) * 0.8999999761581421;
            clear = std::all_of(xs.begin(), xs.end(), [&](double q) { return std::abs(p - q) >= spacing; });
        } while (!clear);
        xs.push_back(p);
        const float level = float(1.0 - double(j) / double(k));
        // For k = 20 and damping 30 the exponent goes from 1.1 to 1.5 after j = 10, so the level
        // drops from 0.47 to 0.30 in one step.
        const float exponent = (j <= k / 2 ? 0.1f : 0.5f) + float(damping) / 30.0f;
        ys.push_back(double(std::pow(level, exponent)));
    }
    xs.push_back(1.0);
    ys.push_back(0.0);
    // The levels already fall with j, so sorting the positions alone pairs the earliest one with
    // the highest level.
    std::sort(xs.begin(), xs.end());
    CubicSpline spline;
    spline.SetPoints(xs, ys);
    std::vector<float> envelope { std::vector<float>(size_t(length)) };
    for (int i = 0; i < length; ++i)
        envelope[size_t(i)] = float(spline.Evaluate(double(i) / double(length)));
    return envelope;
}

void AddLateTail(juce::Random& random, const std::vector<float>& envelope, juce::AudioBuffer<float>& out)
{
    const int length = out.getNumSamples();
    // The filter state runs on from the first channel into the second. The samples are
    // overwritten, so this step comes before the reflections.
    StateVariable lowpass, shelf;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* samples = out.getWritePointer(ch);
        for (int l = 0; l < length; ++l)
        {
            const double x = double(envelope[size_t(l)]) * (2.0 * Uniform(random) - 1.0);
            // The integer division makes the cutoff fall in steps, from 6000 Hz to about 2200 Hz
            // at the end.
            const double fc = 6000.0 * std::pow(0.999, double((1000LL * l) / length));
            const double g = std::tan(juce::MathConstants<double>::pi * fc / 44100.0);
            const double a1 = 1.0 / (1.0 + g * (g + 1.0)), a2 = g * a1, a3 = g * a2;
            const double lp = lowpass.Lowpass(x, a1, a2, a3);
            const double shelfLp = shelf.Lowpass(lp, 0.7503137768004396, 0.1976307721320534, 0.052055451067506954);
            const double y = lp + 0.9952623149688795 * shelf.bp + 2.9810717055349722 * shelfLp;
            samples[l] = float(y / 50.0);
        }
    }
}
}

ReverbSeedBytes SplitReverbSeed(uint64_t seed)
{
    return { int((seed >> 56) & 0xff), int((seed >> 48) & 0xff), int((seed >> 40) & 0xff) };
}

int ReverbControlPoints(int room) { return int(2.0f * std::sqrt(float(room + 1))); }

std::vector<double> BuildReflectionEnvelope(juce::Random& random, int reflection, float start, float spread,
                                            std::vector<float>& envelope)
{
    std::fill(envelope.begin(), envelope.end(), 0.0f);
    const float ratio = float(reflection) / 20.0f;
    // Reflection 0 gives 1 burst, 100 gives int(25.5) + 1 = 26.
    const int bursts = int(ratio * ratio + 0.5f) + 1;
    std::vector<double> positions;
    std::vector<float> amplitudes;
    for (int i = 0; i < bursts; ++i)
    {
        // The tenth power crowds the bursts near the start: a draw of 0.5 lands at 0.001 of the
        // spread.
        positions.push_back(std::pow(Uniform(random), 10.0) * double(spread) + double(start));
        amplitudes.push_back(i == 0 ? 1.0f : std::sqrt(float(Uniform(random))) / std::log(float(i + 1)));
    }
    // Only the positions are sorted, so the earliest burst gets the fixed amplitude 1.
    std::sort(positions.begin(), positions.end());
    const size_t length = envelope.size();
    for (size_t i = 0; i < positions.size() && length > 0; ++i)
    {
        const auto at = size_t(positions[i] * double(length) + 0.5);
        envelope[std::min(at, length - 1)] = amplitudes[i];
    }
    double running = 0.0;
    for (float& v : envelope)
    {
        // A burst rings down to about half in 100 samples unless a louder one takes over.
        running = std::max(double(v), 0.993 * running);
        v = float(running);
    }
    return positions;
}

void GenerateReverbImpulseResponse(uint64_t seed, juce::AudioBuffer<float>& response)
{
    const ReverbSeedBytes bytes = SplitReverbSeed(seed);
    const int length = std::max(bytes.room, 1) * 512;
    response.setSize(2, length);
    response.clear();
    juce::Random random { juce::int64(seed) };

    std::vector<float> envelope = BuildDecayEnvelope(random, bytes.room, bytes.damping, length);
    AddLateTail(random, envelope, response);

    BuildReflectionEnvelope(random, bytes.reflection, 0.005f, 0.25f, envelope);
    for (int ch = 0; ch < 2; ++ch)
    {
        float* samples = response.getWritePointer(ch);
        for (int l = 0; l < length; ++l)
            samples[l] = float(double(samples[l]) + double(envelope[size_t(l)]) * (2.0 * Uniform(random) - 1.0));
    }
}
