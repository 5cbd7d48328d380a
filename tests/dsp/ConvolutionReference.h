#pragma once
// Reference signals for convolver tests: a sparse random input (so the direct convolution in
// double stays cheap for long responses), a decaying random response, and the direct result.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace ConvolutionReference
{
inline std::vector<float> DecayingNoise(size_t length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(length);
    for (size_t i = 0; i < length; ++i)
        v[i] = u(rng) * float(std::exp(-3.0 * double(i) / double(length)));
    return v;
}

// A dense burst at the start, then isolated impulses at irregular distances.
inline std::vector<float> SparseInput(size_t length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<size_t> gap(300, 1700);
    std::vector<float> v(length, 0.0f);
    for (size_t i = 0; i < std::min<size_t>(length, 200); ++i)
        v[i] = u(rng);
    for (size_t i = 200; i < length; i += gap(rng))
        v[i] = u(rng);
    return v;
}

inline std::vector<double> Direct(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t m = 0; m < x.size(); ++m)
    {
        if (x[m] == 0.0f)
            continue;
        const size_t end = std::min(h.size(), x.size() - m);
        for (size_t k = 0; k < end; ++k)
            y[m + k] += double(x[m]) * double(h[k]);
    }
    return y;
}

// Largest |a - b| over [from, size), relative to the largest |b| over the whole signal.
inline double RelativeError(const std::vector<float>& a, const std::vector<double>& b, size_t from = 0)
{
    double peak = 0.0, error = 0.0;
    for (size_t i = 0; i < b.size(); ++i)
        peak = std::max(peak, std::abs(b[i]));
    for (size_t i = from; i < b.size(); ++i)
        error = std::max(error, std::abs(double(a[i]) - b[i]));
    return peak > 0.0 ? error / peak : error;
}

// Call lengths for a pattern: a fixed length, or 0 for an irregular sequence.
inline std::vector<size_t> CallLengths(size_t fixed, size_t total)
{
    static const size_t irregular[] = { 1, 127, 128, 129, 7, 300, 8192, 64, 5000, 3, 16385, 256, 90 };
    std::vector<size_t> calls;
    size_t sum = 0, k = 0;
    while (sum < total)
    {
        const size_t n = std::min(total - sum, fixed > 0 ? fixed : irregular[k++ % std::size(irregular)]);
        calls.push_back(n);
        sum += n;
    }
    return calls;
}
}
