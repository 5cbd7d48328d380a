#pragma once
// Synthesised plucked strings for the recognizer tests: 15 slightly inharmonic partials with 1/k
// amplitudes and exponential decay (upper partials faster), a 5 ms noise burst at the pluck, an
// optional bend and vibrato, damping at the end, and a white-noise floor under everything.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

struct Pluck
{
    double onset = 0.0;      // seconds
    int note = 64;           // MIDI
    double duration = 0.6;   // seconds until the note is damped (it then dies away in 60 ms)
    double bend = 0.0;       // semitones reached linearly at the end of the bend
    double amplitude = 0.3;  // of the fundamental
    double bendStart = 0.0;  // seconds after the onset
    double bendTime = 0.0;   // seconds the bend takes; 0: until the note is damped
    double vibratoDepth = 0.0; // semitones either way
    double vibratoRate = 0.0;  // Hz

    // Semitones away from the note t seconds after the onset.
    double Offset(double t) const
    {
        const double span = bendTime > 0.0 ? bendTime : duration - bendStart;
        const double bent = span > 0.0 ? std::clamp((t - bendStart) / span, 0.0, 1.0) : 0.0;
        return bend * bent + vibratoDepth * std::sin(2.0 * M_PI * vibratoRate * t);
    }
};

constexpr double kDamping = 0.06; // seconds

inline double NoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

inline std::vector<float> RenderPlucks(const std::vector<Pluck>& plucks, int sampleRate, double seconds,
                                       double floorDbfs = -80.0, unsigned seed = 1)
{
    const auto total = size_t(seconds * sampleRate);
    std::vector<double> mix(total, 0.0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    constexpr double inharmonicity = 1.0e-4;
    for (const Pluck& p : plucks)
    {
        const auto start = size_t(p.onset * sampleRate);
        const auto length = size_t((p.duration + kDamping) * sampleRate);
        const auto damped = size_t(p.duration * sampleRate);
        const double f0 = ::NoteHz(p.note); // qualified: test folders bring NoteHz of their own
        for (int k = 1; k <= 15; ++k)
        {
            const double stretch = k * std::sqrt(1.0 + inharmonicity * k * k);
            if (stretch * f0 * std::pow(2.0, (std::max(p.bend, 0.0) + p.vibratoDepth) / 12.0) > 0.45 * sampleRate)
                break;
            const double decay = 1.2 / (1.0 + 0.35 * (k - 1));
            double phase = 0.3 * k;
            for (size_t i = 0; i < length && start + i < total; ++i)
            {
                const double t = double(i) / sampleRate;
                // A finger damps the string: a fast exponential fade instead of a click.
                const double release = i < damped ? 1.0 : std::exp(-double(i - damped) / (0.012 * sampleRate));
                phase += 2.0 * M_PI * stretch * f0 * std::pow(2.0, p.Offset(t) / 12.0) / sampleRate;
                mix[start + i] += p.amplitude / k * std::exp(-t / decay) * release * std::sin(phase);
            }
        }
        const auto burst = size_t(0.005 * sampleRate);
        for (size_t i = 0; i < burst && start + i < total; ++i)
            mix[start + i] += 0.3 * p.amplitude * uniform(rng) * (1.0 - double(i) / burst);
    }
    const double floorRms = std::pow(10.0, floorDbfs / 20.0) * std::sqrt(3.0);
    std::vector<float> out(total);
    for (size_t i = 0; i < total; ++i)
        out[i] = float(mix[i] + floorRms * uniform(rng));
    return out;
}

// Single notes across the neck (a leap, a bend, a vibrato), a strum and an arpeggio: about eight
// seconds of everyday playing for the snapshot test and the cost benchmarks.
inline std::vector<float> RenderMixedPlaying(int sampleRate)
{
    std::vector<Pluck> plucks;
    double t = 0.2;
    for (int note : { 40, 43, 47, 52, 55, 59, 64, 71, 76, 81 })
    {
        plucks.push_back({ t, note, 0.3 });
        t += 0.32;
    }
    plucks.push_back({ t, 57, 0.7, 2.0, 0.3, 0.2, 0.25 });
    t += 0.8;
    plucks.push_back({ t, 62, 0.8, 0.0, 0.3, 0.0, 0.0, 0.3, 5.5 });
    t += 0.9;
    int i = 0;
    for (int note : { 40, 47, 52, 56, 59, 64 })
        plucks.push_back({ t + 0.015 * i++, note, 1.0 });
    t += 1.3;
    i = 0;
    for (int note : { 45, 52, 57, 60, 64 })
    {
        plucks.push_back({ t + 0.12 * i, note, 1.0 - 0.12 * i });
        ++i;
    }
    return RenderPlucks(plucks, sampleRate, t + 1.4);
}
