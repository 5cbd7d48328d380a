#pragma once
// Signals without notes that a tracker must not read as notes: white and pink noise and mains hum
// at a given RMS level (dBFS), for the tracker tests and benchmarks.
#include <cmath>
#include <random>
#include <vector>

namespace no_note_signals
{
inline double Dbfs(double db) { return std::pow(10.0, db / 20.0); }

inline std::vector<float> WhiteNoise(double seconds, double rmsDbfs, int rate, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss(0.0f, float(Dbfs(rmsDbfs)));
    std::vector<float> out(size_t(seconds * rate));
    for (float& s : out)
        s = gauss(rng);
    return out;
}

// Pink by the usual three-pole approximation, scaled to the wanted RMS.
inline std::vector<float> PinkNoise(double seconds, double rmsDbfs, int rate, unsigned seed)
{
    std::vector<float> white = WhiteNoise(seconds, 0.0, rate, seed);
    double b0 = 0, b1 = 0, b2 = 0, energy = 0;
    std::vector<double> pink(white.size());
    for (size_t i = 0; i < white.size(); ++i)
    {
        const double w = white[i];
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        pink[i] = b0 + b1 + b2 + w * 0.1848;
        energy += pink[i] * pink[i];
    }
    const double scale = Dbfs(rmsDbfs) / std::sqrt(energy / double(std::max<size_t>(1, pink.size())));
    std::vector<float> out(pink.size());
    for (size_t i = 0; i < pink.size(); ++i)
        out[i] = float(pink[i] * scale);
    return out;
}

// Mains hum at fundamentalHz with its first `harmonics` harmonics (odd ones stronger, as a
// buzzing ground loop gives) at the wanted RMS, starting after a second of silence.
inline std::vector<float> Hum(double seconds, double rmsDbfs, int rate, double fundamentalHz = 50.0, int harmonics = 9)
{
    const double first[] = { 1.0, 0.35, 0.6, 0.2, 0.4, 0.12, 0.25, 0.08, 0.15 };
    std::vector<double> amplitudes;
    for (int k = 0; k < harmonics; ++k)
        amplitudes.push_back(k < 9 ? first[k] : 0.6 * amplitudes[size_t(k - 2)]);
    double power = 0;
    for (double a : amplitudes)
        power += a * a / 2.0;
    const double scale = Dbfs(rmsDbfs) / std::sqrt(power);
    std::vector<float> out(size_t(seconds * rate), 0.0f);
    for (size_t i = size_t(rate); i < out.size(); ++i)
    {
        const double t = double(i) / rate;
        double v = 0;
        for (size_t k = 0; k < amplitudes.size(); ++k)
            v += amplitudes[k] * std::sin(2.0 * M_PI * fundamentalHz * double(k + 1) * t + 0.4 * double(k));
        out[i] = float(v * scale);
    }
    return out;
}
} // namespace no_note_signals
