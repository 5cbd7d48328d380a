#pragma once
// The peak-region scan that the recognizers' salience and the expressive stage share.
#include <xmmintrin.h>

// For the bins i = 1 .. n - 3 in order: minimum(i) where x[i - 1] >= x[i] < x[i + 1], and
// maximum(i) where x[i] > x[i - 1] and either x[i] > x[i + 1] or x[i] == x[i + 1] > x[i + 2] (a
// two-bin plateau counts at its first bin); no bin is both. maximum returns false to end the scan.
// Four bins at a time with vector compares, which are false with NaN as the scalar ones are; only
// the bins that pass are walked.
template <typename Minimum, typename Maximum>
inline void ScanPeakRegions(const float* x, int n, Minimum&& minimum, Maximum&& maximum)
{
    const int last = n - 3;
    int i = 1;
    for (; i + 3 <= last; i += 4)
    {
        const __m128 before = _mm_loadu_ps(x + i - 1), here = _mm_loadu_ps(x + i), after = _mm_loadu_ps(x + i + 1),
                     next = _mm_loadu_ps(x + i + 2);
        const int minima = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(before, here), _mm_cmpgt_ps(after, here)));
        const int maxima = _mm_movemask_ps(_mm_and_ps(
            _mm_cmpgt_ps(here, before),
            _mm_or_ps(_mm_cmpgt_ps(here, after), _mm_and_ps(_mm_cmpeq_ps(here, after), _mm_cmpgt_ps(here, next)))));
        for (int events = minima | maxima; events != 0; events &= events - 1)
        {
            const int lane = __builtin_ctz(static_cast<unsigned>(events));
            if (minima & (1 << lane))
                minimum(i + lane);
            else if (!maximum(i + lane))
                return;
        }
    }
    for (; i <= last; ++i)
    {
        if (x[i - 1] >= x[i] && x[i + 1] > x[i])
            minimum(i);
        if (x[i] > x[i - 1] && (x[i] > x[i + 1] || (x[i] == x[i + 1] && x[i] > x[i + 2])) && !maximum(i))
            return;
    }
}
