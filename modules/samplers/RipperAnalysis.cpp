#include "modules/samplers/RipperAnalysis.h"

#include "tracker/frontend/FFTWFFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace
{
int Nint(double x)
{
    return int(std::floor(x + 0.5));
}
} // namespace

int Ripper::WindowLength(double periods, double sampleRate, double f0)
{
    const double raw = periods * sampleRate / f0;
    if (!std::isfinite(raw) || raw < 1.0 || raw > 1.0e9)
        return 0;
    int n = Nint(raw);
    while (n > kTransform)
        n /= 2;
    return n;
}

// ---- analyzer

RipperAnalyzer::RipperAnalyzer()
    : input(static_cast<float*>(fftwf_malloc(sizeof(float) * Ripper::kTransform))),
      output(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (Ripper::kTransform / 2 + 1)))),
      window(new float[Ripper::kTransform]())
{
    if (input == nullptr || output == nullptr)
        throw std::bad_alloc();
    std::fill(input.get(), input.get() + Ripper::kTransform, 0.0f);
    const std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
    plan = fftwf_plan_dft_r2c_1d(Ripper::kTransform, input.get(), output.get(), FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
}

RipperAnalyzer::~RipperAnalyzer()
{
    const std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
    if (plan != nullptr)
        fftwf_destroy_plan(plan);
}

void RipperAnalyzer::SetLength(int n) noexcept
{
    length = n >= 1 && n <= Ripper::kTransform ? n : 0;
    constexpr double twoPi = 6.283185307179586;
    for (int i = 0; i < length; ++i)
        window[std::size_t(i)] = float(0.5 - 0.5 * std::cos(twoPi * double(i) / double(length)));
    // The transform past the window reads zeros; a real-to-complex transform out of place leaves
    // its input as it was, so they stay until the next length.
    std::fill(input.get() + length, input.get() + Ripper::kTransform, 0.0f);
}

void RipperAnalyzer::Transform(const float* newest) noexcept
{
    if (length == 0 || plan == nullptr)
    {
        scale = 0.0f;
        return;
    }
    float* in = input.get();
    for (int i = 0; i < length; ++i)
        in[i] = newest[i] * window[std::size_t(i)];
    fftwf_execute(plan);
    scale = 5.0f / float(length);
}

void RipperAnalyzer::Analyze(const float* newest, float* magnitudes) noexcept
{
    Transform(newest);
    if (scale == 0.0f)
    {
        std::fill(magnitudes, magnitudes + Ripper::kMagnitudes, 0.0f);
        return;
    }
    const fftwf_complex* out = output.get();
    const float scale = this->scale;
    // MagnitudeOf's finite path in a loop the compiler can vectorise; the rare parts that are not
    // finite after it.
    for (int k = 0; k < Ripper::kMagnitudes; ++k)
    {
        const double re = out[k][0], im = out[k][1];
        magnitudes[k] = scale * float(std::sqrt(re * re + im * im));
    }
    int overflow = 0;
    for (int k = 0; k < Ripper::kMagnitudes; ++k)
        overflow |= !(std::fabs(magnitudes[k]) <= std::numeric_limits<float>::max());
    if (overflow != 0)
        for (int k = 0; k < Ripper::kMagnitudes; ++k)
            magnitudes[k] = MagnitudeOf(out[k][0], out[k][1], scale);
}

// ---- peaks and mask

namespace
{
// The vertex of the parabola through (k - 1, y0), (k, y1), (k + 1, y2); not finite when the
// values are not.
double Vertex(int k, double y0, double y1, double y2)
{
    const double curvature = y0 - 2.0 * y1 + y2;
    return curvature != 0.0 ? double(k) + 0.5 * (y0 - y2) / curvature : double(k);
}
} // namespace

namespace
{
// 1 / c and ln c for c at the middles of 128 equal steps of the mantissa over [1, 2), ln c taken as
// -ln(1 / c) of the inverse as stored, so that it belongs to the inverse the series multiplies by.
struct NearLogTable
{
    static constexpr int kSteps = 128;
    double inverse[kSteps], log[kSteps];
    NearLogTable()
    {
        for (int i = 0; i < kSteps; ++i)
        {
            inverse[i] = 1.0 / (1.0 + (i + 0.5) / kSteps);
            log[i] = -std::log(inverse[i]);
        }
    }
};
const NearLogTable nearLogTable;

// Inlined into the peak search, which takes three at each maximum.
inline __attribute__((always_inline)) double NearLogOf(float v) noexcept
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int exponent = int(bits >> 23) - 127;
    const int step = int((bits >> 16) & 127);
    const uint32_t mantissaBits = (bits & 0x7fffffu) | 0x3f800000u;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof mantissa);
    // |r| < 1/256: the series' first term left out, r^6 / 6, is under 1e-15.
    const double r = double(mantissa) * nearLogTable.inverse[step] - 1.0;
    const double series = r * (1.0 + r * (-0.5 + r * (1.0 / 3.0 + r * (-0.25 + r * 0.2))));
    constexpr double ln2 = 0.6931471805599453;
    return (double(exponent) * ln2 + nearLogTable.log[step]) + series;
}
} // namespace

double Ripper::NearLog(float v) noexcept
{
    return NearLogOf(v);
}

namespace
{
// The exact peak position from near logarithms where it is certain: the vertex of the parabola
// through them moves by at most a bound when each logarithm moves by kNearLogError, and where the
// float of every position within the bound, and whether it lies in the searched range, is one and
// the same, the exact logarithms would give that same float. Otherwise false, for the exact path.
bool NearPeakPosition(int k, float a, float b, float c, float& position) noexcept
{
    constexpr float smallest = std::numeric_limits<float>::min(), largest = std::numeric_limits<float>::max();
    if (!(a >= smallest && c >= smallest && b <= largest))
        return false;
    const double y0 = NearLogOf(a), y1 = NearLogOf(b), y2 = NearLogOf(c);
    const double half = 0.5 * (y0 - y2), curvature = y0 - 2.0 * y1 + y2;
    // Each difference moves by the logarithms' error and, generously, by its own roundings.
    constexpr double delta = Ripper::kNearLogError, rounding = 0x1p-48;
    const double halfError = delta + rounding * (std::fabs(y0) + std::fabs(y2));
    const double curvatureError = 4.0 * delta + rounding * (std::fabs(y0) + 2.0 * std::fabs(y1) + std::fabs(y2));
    const double size = std::fabs(curvature);
    if (!(size > 4.0 * curvatureError))
        return false;
    const double offset = half / curvature;
    const double bound = (halfError + std::fabs(offset) * curvatureError) / (size - curvatureError)
                         + rounding * (1.0 + std::fabs(offset));
    const double low = double(k) + (offset - bound), high = double(k) + (offset + bound);
    const bool lowInside = low >= 3.0 && low < 4094.0, highInside = high >= 3.0 && high < 4094.0;
    if (float(low) != float(high) || lowInside != highInside || !lowInside)
        return false;
    position = float(low);
    return true;
}
} // namespace

int FindSpectralPeaks(const float* m, float scale, RipperPeak* peaks)
{
    // The maxima of the magnitudes first, in a loop the compiler vectorises, eight flags a word.
    // The logarithm keeps the order of magnitudes (and no negative or NaN one is a maximum in
    // either), so only a maximum of the magnitudes needs its three logarithms.
    constexpr int kFirst = 3, kLast = 4093;
    alignas(8) uint8_t maximum[kLast + 8] = {};
    for (int k = kFirst; k <= kLast; ++k)
        maximum[k] = uint8_t(m[k - 1] < m[k]) & uint8_t(m[k] > m[k + 1]);
    int count = 0;
    // Two maxima two bins apart share the bin between them: its logarithm is taken once.
    int lastBin = -1;
    double lastLog = 0.0;
    for (int word = 0; word <= kLast; word += 8)
    {
        uint64_t flags;
        std::memcpy(&flags, maximum + word, sizeof flags);
        for (; flags != 0; flags &= flags - 1)
        {
            const int k = word + __builtin_ctzll(flags) / 8;
            if (count == Ripper::kMaxPeaks)
                return count;
            const double a = m[k - 1], b = m[k], c = m[k + 1];
            float near;
            if (NearPeakPosition(k, m[k - 1], m[k], m[k + 1], near))
            {
                peaks[count++] = RipperPeak { near, float(b * scale) };
                continue;
            }
            const double logA = lastBin == k - 1 ? lastLog : std::log(a);
            lastBin = k + 1;
            lastLog = std::log(c);
            double x = Vertex(k, logA, std::log(b), lastLog);
            // A zero beside the peak has no finite logarithm: the magnitudes place that peak.
            if (!std::isfinite(x))
                x = Vertex(k, a, b, c);
            if (std::isfinite(x) && x >= 3.0 && x < 4094.0)
                peaks[count++] = RipperPeak { float(x), float(b * scale) };
        }
    }
    return count;
}

namespace
{
// The mask's sweeps run in kMaskRuns runs of kMaskRun bins side by side (one running slope value
// each, so that their multiplications overlap instead of waiting on one another), each run
// started as if no slope came into it; then, run after run, the slope that does come in is
// carried on until the run's own slopes lie as high (or it falls under 0.0001 or a slope stops).
// Slopes multiply by a positive factor, and a float product keeps the order of what it
// multiplies, so the higher of two slopes stays the higher: the values carried and the run's own
// meet as their maximum, the same as one sweep through all bins.
constexpr int kMaskRuns = 8, kMaskRun = Ripper::kMaskBins / kMaskRuns;
static_assert(kMaskRun * kMaskRuns == Ripper::kMaskBins && kMaskRun > 2, "the runs cover the mask");

typedef float Four __attribute__((vector_size(16)));

// a < b ? then : otherwise, chosen on the bits rather than by a branch, for outcomes that follow
// no pattern a branch could foresee.
inline float IfLess(float a, float b, float then, float otherwise) noexcept
{
    const Four chosen = Four { a } < Four { b } ? Four { then } : Four { otherwise };
    return chosen[0];
}

// One bin of a sweep: the running value falls by decay and meets the slope starting there (at
// least 0); a running value under 0.0001 ends.
inline float Fall(float live, float start, float decay) noexcept
{
    const float y = live * decay;
    return std::max(IfLess(y, 0.0001f, 0.0f, y), start);
}
} // namespace

void BuildPeakMask(const RipperPeak* peaks, int count, float* mask, float* scratch, float factor, float decay)
{
    float* t = scratch;
    std::fill(t, t + Ripper::kMaskBins, 0.0f);
    for (int p = 0; p < count; ++p)
    {
        const double x = peaks[p].position;
        const float v = peaks[p].level;
        if (!std::isfinite(x) || x < -0.5 || x >= 4095.5)
            continue;
        const int k = Nint(x);
        const float top = std::max(v, t[k]);
        if (k > 0)
            t[k - 1] = top;
        t[k] = top;
        if (k <= 4094)
            t[k + 1] = top;
    }
    // Each bin's slope start, 0 where none starts: four bins at a time, each a choice between two
    // values, not a branch, as the bins with and without a start come in no order a branch could
    // foresee.
    const Four zero = {};
    for (int c = 0; c < Ripper::kMaskBins; c += 4)
    {
        Four x;
        std::memcpy(&x, t + c, sizeof x);
        x = x > zero ? factor * x : zero;
        std::memcpy(t + c, &x, sizeof x);
    }

    // Forward: a slope starts two bins out, and the mask is the highest of the slopes at each bin.
    // Bins 0 and 1 have no slope start; the first run begins at bin 2.
    float live[kMaskRuns] = {};
    mask[0] = mask[1] = 0.0f;
    for (int i = 0; i < 2; ++i)
        for (int r = 1; r < kMaskRuns; ++r)
        {
            const int j = r * kMaskRun + i;
            mask[j] = live[r] = Fall(live[r], t[j - 2], decay);
        }
    for (int i = 2; i < kMaskRun; ++i)
        for (int r = 0; r < kMaskRuns; ++r)
        {
            const int j = r * kMaskRun + i;
            mask[j] = live[r] = Fall(live[r], t[j - 2], decay);
        }
    for (int r = 1; r < kMaskRuns; ++r)
    {
        float carried = mask[r * kMaskRun - 1];
        for (int j = r * kMaskRun; j < (r + 1) * kMaskRun; ++j)
        {
            carried *= decay;
            if (!(carried >= 0.0001f) || carried <= mask[j])
                break;
            mask[j] = carried;
        }
    }

    // Backward: the slopes stop where the mask already lies as high, the forward slopes included;
    // a stopped slope stays stopped although the mask may fall lower further down. Bins 4095 and
    // 4094 have no slope start; the last run begins at bin 4093.
    // (Whether a slope stops follows no pattern either.)
    auto fallBack = [&](int r, int j) {
        const float v = Fall(live[r], t[j + 2], decay), m = mask[j];
        mask[j] = std::max(m, v);
        live[r] = IfLess(m, v, v, 0.0f);
    };
    std::fill(live, live + kMaskRuns, 0.0f);
    for (int i = kMaskRun - 1; i >= kMaskRun - 2; --i)
        for (int r = 0; r + 1 < kMaskRuns; ++r)
            fallBack(r, r * kMaskRun + i);
    for (int i = kMaskRun - 3; i >= 0; --i)
        for (int r = 0; r < kMaskRuns; ++r)
            fallBack(r, r * kMaskRun + i);
    // live[r] is now run r's own value at its lowest bin; the value that comes into run r is the
    // higher of the one above's own and what was carried through it.
    float carried = 0.0f;
    for (int r = kMaskRuns - 1; r >= 0; --r)
    {
        for (int j = (r + 1) * kMaskRun - 1; carried > 0.0f && j >= r * kMaskRun; --j)
        {
            carried *= decay;
            if (!(carried >= 0.0001f) || carried <= mask[j])
                carried = 0.0f;
            else
                mask[j] = carried;
        }
        carried = std::max(live[r], carried);
    }
}

// ---- partial correction

namespace
{
// The slots grouped by the whole number of harmonics below their position, one bit set per group,
// so that the search for a slot's neighbours one harmonic away looks at three groups on each side
// instead of at every slot. Positions beyond the groups' ends share the first or the last group;
// a position that is not finite is near nothing and has no group.
class HarmonicGroups
{
public:
    void Insert(int slot, double ratio) noexcept { Toggle(slot, ratio); }
    void Erase(int slot, double ratio) noexcept { Toggle(slot, ratio); }

    // The slots whose position may lie within [from, to] (and others), as two 64-bit words.
    void Gather(double from, double to, uint64_t found[2]) const noexcept
    {
        found[0] = found[1] = 0;
        const int first = Group(from), last = Group(to);
        if (first < 0 || last < 0)
            return;
        for (int g = first; g <= last; ++g)
        {
            found[0] |= bits[g][0];
            found[1] |= bits[g][1];
        }
    }

private:
    static constexpr int kLowest = -2, kHighest = Ripper::kPartials + 1;

    static int Group(double ratio) noexcept
    {
        if (!std::isfinite(ratio))
            return -1;
        return int(std::clamp(std::floor(ratio), double(kLowest), double(kHighest))) - kLowest;
    }
    void Toggle(int slot, double ratio) noexcept
    {
        const int g = Group(ratio);
        if (g >= 0)
            bits[g][slot >> 6] ^= uint64_t(1) << (slot & 63);
    }

    uint64_t bits[kHighest - kLowest + 1][2] = {};
};

static_assert(Ripper::kPartials == 128, "the groups hold 128 slots in two words");

// Calls visit(j) for the slots in found, in ascending order.
template <typename Visit>
void ForEachSlot(const uint64_t found[2], Visit&& visit)
{
    for (int w = 0; w < 2; ++w)
        for (uint64_t bits = found[w]; bits != 0; bits &= bits - 1)
            visit(w * 64 + __builtin_ctzll(bits));
}
} // namespace

bool Ripper::MovePartial(const float* m, double c, int i, int below, int above, RipperPartial* slots) noexcept
{
    const float level = slots[i].level;
    if (Nint(c) == 1 && above >= 0 && slots[above].level > level)
        slots[i].position = slots[above].position / 2.0f;
    else if (below >= 0 && above >= 0 && slots[below].level > level && slots[above].level > level)
        slots[i].position = (slots[below].position + slots[above].position) / 2.0f;
    else
        return false;
    const int k = Nint(slots[i].position);
    slots[i].level = k >= 0 && k < kMagnitudes ? m[k] : 0.0f;
    return true;
}

bool Ripper::ResolvePartials(const float* m, double binF0, RipperPartial* slots)
{
    if (!(binF0 > 0.0))
        return false;
    bool moved = false;
    // Each slot's position in harmonics, kept up to date as slots move. A slot without a level is
    // never a neighbour and never moves, so it joins no group.
    double ratio[kPartials];
    HarmonicGroups groups;
    for (int j = 0; j < kPartials; ++j)
    {
        ratio[j] = slots[j].position / binF0;
        if (slots[j].level != 0.0f)
            groups.Insert(j, ratio[j]);
    }
    for (int i = 0; i < kPartials; ++i)
    {
        const float level = slots[i].level;
        if (level == 0.0f)
            continue;
        const double c = ratio[i];
        // The first of the other slots with a level nearest to c - 1 and to c + 1 within half a
        // harmonic (the same choice as a search through every slot in order), from the groups
        // within a harmonic and three quarters of c: a quarter wider, past any rounding.
        NeighbourSearch search;
        uint64_t found[2];
        groups.Gather(c - 1.75, c + 1.75, found);
        ForEachSlot(found, [&](int j) {
            if (j != i && slots[j].level != 0.0f)
                search.Consider(j, ratio[j], c);
        });
        if (MovePartial(m, c, i, search.below, search.above, slots))
        {
            moved = true;
            groups.Erase(i, ratio[i]);
            ratio[i] = slots[i].position / binF0;
            groups.Insert(i, ratio[i]);
        }
    }
    return moved;
}

double Ripper::EstimateFundamentalBins(const RipperPartial* slots, double binF0)
{
    double weighted = 0.0, levels = 0.0;
    for (int i = 0; i < kPartials; ++i)
    {
        const double r = slots[i].position / binF0;
        if (!(r >= 0.8))
            continue;
        weighted += slots[i].position / double(Nint(r)) * slots[i].level;
        levels += slots[i].level;
    }
    const double bins = levels > 0.0 ? weighted / levels : 0.0;
    return std::isfinite(bins) ? bins : 0.0;
}
