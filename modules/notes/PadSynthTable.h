#pragma once
// Builds smooth, seamlessly looping wavetables of 2^18 samples: every harmonic of a tone is spread
// into a gaussian band of frequencies, every bin gets a random phase, and one inverse real FFT
// turns the half spectrum into the table. Construction and Generate plan and allocate: never on
// the audio thread.

#include <fftw3.h>

#include <vector>

class PadSynthTable
{
public:
    static constexpr int size = 1 << 18;
    static constexpr int numBins = size / 2;

    struct Harmonic
    {
        float number;    // a frequency multiple, need not be whole
        float amplitude;
        float bandwidth; // cents
    };

    PadSynthTable();
    ~PadSynthTable();
    PadSynthTable(const PadSynthTable&) = delete;
    PadSynthTable& operator=(const PadSynthTable&) = delete;

    // Fills out[0 .. size) with a table whose largest magnitude is 1 / 1.4142 (unless all bins are
    // silent). Phases come from rand(), so two equal calls give different tables.
    void Generate(double sampleRate, const std::vector<Harmonic>& harmonics, double frequency,
                  double bandwidthScale, double* out);

    // The summed harmonic profiles of the last Generate, bin i standing for i / size of the rate.
    const double* AmplitudeBins() const { return amplitude; }

private:
    void AddProfile(double sampleRate, const Harmonic& h, double frequency, double bandwidthScale);

    fftw_complex* spectrum = nullptr; // numBins + 1 bins; the last (Nyquist) stays 0
    double* amplitude = nullptr;      // numBins
    double* work = nullptr;           // size: the transform's output
    fftw_plan plan = nullptr;
};
