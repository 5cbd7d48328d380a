/*
 * Snaps notes to a grid by dynamic programming. Each note gets three candidate positions, a
 * forward pass keeps the cheapest way to reach each candidate from the note before, and a walk
 * back from the cheapest end writes the grid times. Positions are counted in half sixteenths for
 * line and other notes alike, so they compare directly. The line flags choose candidates and
 * penalties, so they must be set before Quantise runs.
 */
#include "modules/looper/livetrack/OnsetQuantiser.h"
#include "modules/looper/livetrack/LiveTrackTimes.h"

#include <cmath>

namespace
{
// floor(v + 0.5), held within ±bound so that the neighbouring candidates stay in the int32 range.
int32_t Nearest(double v, double bound) noexcept
{
    const double r = std::floor(v + 0.5);
    // Only NaN differs from itself; it would make the integer conversion undefined.
    if (!(r == r))
        return 0;
    return int32_t(r < -bound ? -bound : r > bound ? bound : r);
}

constexpr double kLineBound = double(INT32_MAX) - 2.0;
// Half the range, because these candidates are doubled before 2 is added or taken away.
constexpr double kOffLineBound = double(INT32_MAX / 2) - 2.0;

// Weighs a distance by the direction of the step. On the line with u = 60, onset 130 and the
// previous note at 2, staying at 2 costs 10 × 10 = 100 but moving to 3 costs 50, so the note moves
// on.
float Factor(int32_t k, int32_t before, bool onLine) noexcept
{
    if (k > before)
        return 1.0f;
    if (k == before)
        return onLine ? 10.0f : 1.0f;
    return onLine ? 100.0f : 10.0f;
}
} // namespace

OnsetQuantiser::OnsetQuantiser()
{
    candidates.reserve(size_t(kReserved));
    costs.reserve(size_t(kReserved));
    back.reserve(size_t(kReserved));
}

void OnsetQuantiser::Quantise(std::vector<LiveTrackNote>& notes, float sixteenth)
{
    const int count = int(notes.size());
    if (count == 0)
        return;
    const double u = double(sixteenth) / 2.0;
    candidates.resize(size_t(count));
    costs.resize(size_t(count));
    back.resize(size_t(count));
    for (int p = 0; p < count; ++p)
    {
        const LiveTrackNote& n = notes[size_t(p)];
        auto& k = candidates[size_t(p)];
        if (n.line != 0)
        {
            const int32_t c = Nearest(double(n.onset) / u, kLineBound);
            k = { c - 1, c, c + 1 };
        }
        else
        {
            // With a sixteenth of 120 and onset 130, c is 1 and the candidates 0, 2, 4 mean 0,
            // 120, 240; a line note would get 1, 2, 3, meaning 60, 120, 180.
            const int32_t c = Nearest(double(n.onset) / double(sixteenth), kOffLineBound);
            k = { 2 * c - 2, 2 * c, 2 * c + 2 };
        }
    }
    const auto distance = [u](int32_t k, int32_t onset) { return float(std::fabs(double(k) * u - double(onset))); };

    for (int j = 0; j < 3; ++j)
        costs[0][size_t(j)] = distance(candidates[0][size_t(j)], notes[0].onset);
    for (int p = 1; p < count; ++p)
    {
        const LiveTrackNote& n = notes[size_t(p)];
        const LiveTrackNote& before = notes[size_t(p - 1)];
        const bool onLine = n.line != 0;
        const bool bothOff = !onLine && before.line == 0;
        const bool close = std::fabs(double(n.onset) - double(before.onset)) < u;
        for (int j = 0; j < 3; ++j)
        {
            const int32_t k = candidates[size_t(p)][size_t(j)];
            float best = 0.0f;
            int8_t from = -1;
            for (int i = 0; i < 3; ++i)
            {
                const int32_t previous = candidates[size_t(p - 1)][size_t(i)];
                // Two neighbouring notes off the line, less than half a sixteenth apart, may share
                // a position at no further cost, which keeps them together.
                const float e = bothOff && k == previous && close ? 0.0f : distance(k, n.onset);
                const float cost = e * Factor(k, previous, onLine) + costs[size_t(p - 1)][size_t(i)];
                if (from < 0 || cost < best)
                {
                    best = cost;
                    from = int8_t(i);
                }
            }
            costs[size_t(p)][size_t(j)] = best;
            back[size_t(p)][size_t(j)] = from;
        }
    }
    int j = 0;
    for (int i = 1; i < 3; ++i)
        if (costs[size_t(count - 1)][size_t(i)] < costs[size_t(count - 1)][size_t(j)])
            j = i;
    // Each back entry names the candidate of the note before, so j is replaced only after this
    // note's time is written.
    for (int p = count - 1; p >= 0; --p)
    {
        const double grid = std::floor(u * double(candidates[size_t(p)][size_t(j)]) + 0.5);
        notes[size_t(p)].gridTime = live_track_times::ClampToInt32(grid);
        if (p > 0)
            j = back[size_t(p)][size_t(j)];
    }
}
