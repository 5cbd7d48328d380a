#include "modules/samplers/RipperAnalysis.h"

#include "tracker/frontend/FFTWFFT.h"

#include <algorithm>
#include <cmath>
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
    plan = fftwf_plan_dft_r2c_1d(Ripper::kTransform, input.get(), output.get(), FFTW_ESTIMATE);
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
}

void RipperAnalyzer::Analyze(const float* newest, float* magnitudes) noexcept
{
    if (length == 0 || plan == nullptr)
    {
        std::fill(magnitudes, magnitudes + Ripper::kMagnitudes, 0.0f);
        return;
    }
    float* in = input.get();
    for (int i = 0; i < length; ++i)
        in[i] = newest[i] * window[std::size_t(i)];
    std::fill(in + length, in + Ripper::kTransform, 0.0f);
    fftwf_execute(plan);
    const fftwf_complex* out = output.get();
    const float scale = 5.0f / float(length);
    for (int k = 0; k < Ripper::kMagnitudes; ++k)
        magnitudes[k] = scale * std::hypot(out[k][0], out[k][1]);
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

int FindSpectralPeaks(const float* m, float scale, RipperPeak* peaks)
{
    int count = 0;
    // Each logarithm is taken once, as the three bins slide up.
    double la = std::log(double(m[2])), lb = std::log(double(m[3]));
    for (int k = 3; k <= 4093 && count < Ripper::kMaxPeaks; ++k)
    {
        const double a = m[k - 1], b = m[k], c = m[k + 1];
        const double lc = std::log(c);
        double x = std::nan("");
        if (la < lb && lb > lc)
            x = Vertex(k, la, lb, lc);
        // A zero beside the peak has no finite logarithm: the magnitudes place that peak too.
        if (!std::isfinite(x) && a < b && b > c)
            x = Vertex(k, a, b, c);
        if (std::isfinite(x) && x >= 3.0 && x < 4094.0)
            peaks[count++] = RipperPeak { float(x), float(b * scale) };
        la = lb;
        lb = lc;
    }
    return count;
}

void BuildPeakMask(const RipperPeak* peaks, int count, float* mask, float* scratch, float factor, float decay)
{
    float* t = scratch;
    std::fill(t, t + Ripper::kMaskBins, 0.0f);
    std::fill(mask, mask + Ripper::kMaskBins, 0.0f);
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
    for (int c = 0; c <= 4093; ++c)
    {
        if (!(t[c] > 0.0f))
            continue;
        float y = factor * t[c];
        for (int j = c + 2; y > mask[j]; ++j)
        {
            mask[j] = y;
            y *= decay;
            if (y < 0.0001f || j >= 4095)
                break;
        }
    }
    for (int c = 4095; c >= 2; --c)
    {
        if (!(t[c] > 0.0f))
            continue;
        float y = factor * t[c];
        for (int j = c - 2; y > mask[j]; --j)
        {
            mask[j] = y;
            y *= decay;
            if (y < 0.0001f || j <= 0)
                break;
        }
    }
}

// ---- partial correction

void Ripper::ResolvePartials(const float* m, double binF0, RipperPartial* slots)
{
    if (!(binF0 > 0.0))
        return;
    // Each slot's position in harmonics, kept up to date as slots move.
    double ratio[kPartials];
    for (int j = 0; j < kPartials; ++j)
        ratio[j] = slots[j].position / binF0;
    for (int i = 0; i < kPartials; ++i)
    {
        const float level = slots[i].level;
        if (level == 0.0f)
            continue;
        const double c = ratio[i];
        int below = -1, above = -1;
        double belowDistance = 0.5, aboveDistance = 0.5;
        for (int j = 0; j < kPartials; ++j)
        {
            if (j == i || slots[j].level == 0.0f)
                continue;
            const double db = std::fabs(ratio[j] + 1.0 - c), da = std::fabs(ratio[j] - 1.0 - c);
            if (db < belowDistance)
                belowDistance = db, below = j;
            if (da < aboveDistance)
                aboveDistance = da, above = j;
        }
        bool moved = false;
        if (Nint(c) == 1 && above >= 0 && slots[above].level > level)
        {
            slots[i].position = slots[above].position / 2.0f;
            moved = true;
        }
        else if (below >= 0 && above >= 0 && slots[below].level > level && slots[above].level > level)
        {
            slots[i].position = (slots[below].position + slots[above].position) / 2.0f;
            moved = true;
        }
        if (moved)
        {
            const int k = Nint(slots[i].position);
            slots[i].level = k >= 0 && k < kMagnitudes ? m[k] : 0.0f;
            ratio[i] = slots[i].position / binF0;
        }
    }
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
