#pragma once
// The Ripper's partial analysis: windowed 8192-point transforms whose lengths follow the played
// note's period, spectral peaks, a mask of their skirts, and the correction of weak partials from
// their neighbours. Positions are in bins of the 8192-point transform. Everything here runs on
// the audio thread without allocating; the transform plans are made at construction.

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace Ripper
{
constexpr int kTransform = 8192;
constexpr int kMagnitudes = 4095; // bins 0..4094
constexpr int kMaskBins = 4096;
constexpr int kMaxPeaks = 4096;
constexpr int kPartials = 128;

inline double NominalF0(int32_t note)
{
    return 6.875 * std::pow(2.0, (double(note) + 3.0) / 12.0);
}

// nint(m · rate / f0), halved (integer halving) while above the transform's length; 0 when f0
// gives no finite length.
int WindowLength(double periods, double sampleRate, double f0);
} // namespace Ripper

struct RipperPeak
{
    float position = 0.0f;
    float level = 0.0f;
};

// One harmonic slot: slot i stands for harmonic i (slot 0 is a placeholder).
struct RipperPartial
{
    float previousPosition = 0.0f;
    float previousLevel = 0.0f;
    float position = 0.0f;
    float level = 0.0f;
    int32_t counter = 0;
};

class RipperAnalyzer
{
public:
    RipperAnalyzer();  // plans under the process's FFTW planner lock
    ~RipperAnalyzer();
    RipperAnalyzer(const RipperAnalyzer&) = delete;
    RipperAnalyzer& operator=(const RipperAnalyzer&) = delete;

    // The window length n (1..8192, else 0: no analysis) and its periodic Hann table.
    void SetLength(int n) noexcept;
    int Length() const noexcept { return length; }

    // newest holds the n newest samples, oldest first. Writes 5 · |X_k| / n for k = 0..4094;
    // zeros with no length.
    void Analyze(const float* newest, float* magnitudes) noexcept;
    // The transform alone, for a caller that reads only a few of its magnitudes: Magnitude(k) is
    // what Analyze writes at bin k (0..4094), from the newest transform.
    void Transform(const float* newest) noexcept;
    float Magnitude(int k) const noexcept
    {
        if (scale == 0.0f)
            return 0.0f;
        const fftwf_complex& x = output.get()[k];
        return MagnitudeOf(x[0], x[1], scale);
    }

private:
    // scale · |re + i im| rounded as the library's hypotf rounds it: the squares of floats are
    // exact in double, so its square root in double, rounded once to float, is the same; parts
    // that are not finite take hypotf's own rules.
    static float MagnitudeOf(double re, double im, float scale) noexcept
    {
        const float m = scale * float(std::sqrt(re * re + im * im));
        return std::fabs(m) <= std::numeric_limits<float>::max() ? m : scale * std::hypot(float(re), float(im));
    }

    struct FftwFree
    {
        void operator()(void* p) const noexcept { fftwf_free(p); }
    };
    std::unique_ptr<float, FftwFree> input;
    std::unique_ptr<fftwf_complex, FftwFree> output;
    std::unique_ptr<float[]> window;
    fftwf_plan plan = nullptr;
    int length = 0;
    float scale = 0.0f; // 5 / n of the newest transform; 0 before one
};

// Peaks of m (kMagnitudes values) at bins 3..4093, each placed at the vertex of the parabola
// through the logarithms of the three bins (or, where only the magnitudes show a maximum,
// through the magnitudes); levels m[k] · scale, ascending positions. Returns the count (at most
// kMaxPeaks).
int FindSpectralPeaks(const float* m, float scale, RipperPeak* peaks);

namespace Ripper
{
// The natural logarithm of a positive, normal, finite float, within kNearLogError of the library's
// std::log of it: a table and a short series, for the peak search to see whether the exact
// logarithms could place a peak elsewhere at all.
double NearLog(float v) noexcept;
constexpr double kNearLogError = 1.0e-13;
} // namespace Ripper

// The mask M (kMaskBins) of the peaks' skirts: factor · level two bins beyond each peak's three
// bins, falling by decay per bin; a slope stops where an earlier one lies higher. scratch holds
// kMaskBins floats.
void BuildPeakMask(const RipperPeak* peaks, int count, float* mask, float* scratch, float factor, float decay);

namespace Ripper
{
// Moves a weak partial between two louder neighbours one harmonic away to their mean position,
// and a weak first harmonic under a louder second to half its position; a moved partial takes
// the magnitude of m at its new bin. Slots changed earlier are seen by later ones. True when a
// slot moved: a pass that moves none leaves the slots as they were, and so would the next.
bool ResolvePartials(const float* m, double binF0, RipperPartial* slots);

// The steps of that correction for one slot i at c harmonics: of the slots j offered in
// ascending order, the first nearest to c - 1 and to c + 1 within half a harmonic; then the move
// those neighbours ask for (-1: none), true when the slot moved.
struct NeighbourSearch
{
    int below = -1, above = -1;
    double belowDistance = 0.5, aboveDistance = 0.5;
    void Consider(int j, double ratioOfJ, double c) noexcept
    {
        const double db = std::fabs(ratioOfJ + 1.0 - c), da = std::fabs(ratioOfJ - 1.0 - c);
        if (db < belowDistance)
            belowDistance = db, below = j;
        if (da < aboveDistance)
            aboveDistance = da, above = j;
    }
};
bool MovePartial(const float* m, double c, int i, int below, int above, RipperPartial* slots) noexcept;

// The fundamental the slots give, in bins: the level-weighted mean of position / h over the slots
// at or above 0.8 · binF0 (h their nearest harmonic number); 0 when their levels sum to nothing.
double EstimateFundamentalBins(const RipperPartial* slots, double binF0);
} // namespace Ripper
