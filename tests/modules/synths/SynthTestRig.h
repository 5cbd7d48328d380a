#pragma once
// What the synth tests share: MIDI buffers built message by message, an engine rendered block by
// block into stereo, and the fundamental of a signal by an interpolated spectral peak.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace synth_tests
{
inline juce::MidiBuffer Midi(std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer b;
    for (const auto& m : messages)
        b.addEvent(m, 0);
    return b;
}

struct Output
{
    std::vector<float> left, right;
    bool Silent() const
    {
        return std::all_of(left.begin(), left.end(), [](float x) { return x == 0.0f; })
               && std::all_of(right.begin(), right.end(), [](float x) { return x == 0.0f; });
    }
    double Rms() const
    {
        double s = 0;
        for (float x : left)
            s += double(x) * x;
        return left.empty() ? 0.0 : std::sqrt(s / double(left.size()));
    }
};

// Renders blocks of n samples; the first block gets midi.
template <typename Engine>
Output Render(Engine& engine, const juce::MidiBuffer& midi, int blocks, int n = 128)
{
    Output o;
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
    const juce::MidiBuffer none;
    for (int b = 0; b < blocks; ++b)
    {
        float* out[2] = { l.data(), r.data() };
        engine.Process(nullptr, out, n, b == 0 ? midi : none);
        o.left.insert(o.left.end(), l.begin(), l.end());
        o.right.insert(o.right.end(), r.begin(), r.end());
    }
    return o;
}

// The strongest frequency between low and high Hz: a Hann-windowed DFT on a 1 Hz grid, refined
// by a parabola through the log magnitudes around the peak.
inline double PeakFrequency(const std::vector<float>& x, double rate, double low, double high)
{
    const size_t n = x.size();
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i)
        w[i] = double(x[i]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1)));
    auto magnitude = [&](double f) {
        double re = 0, im = 0;
        const double step = 2.0 * M_PI * f / rate;
        for (size_t i = 0; i < n; ++i)
        {
            re += w[i] * std::cos(step * double(i));
            im -= w[i] * std::sin(step * double(i));
        }
        return std::sqrt(re * re + im * im) + 1e-30;
    };
    const double df = rate / double(n);
    double best = low, bestMag = 0;
    for (double f = low; f <= high; f += df)
        if (const double m = magnitude(f); m > bestMag)
        {
            bestMag = m;
            best = f;
        }
    const double a = std::log(magnitude(best - df)), b = std::log(bestMag), c = std::log(magnitude(best + df));
    const double d = a - 2 * b + c;
    return d < 0 ? best + 0.5 * df * (a - c) / d : best;
}
}
