#pragma once
// How closely tracked pitches follow a known pitch curve. The analysis windows lag the input by a
// few tens of milliseconds, so the curve is compared at the one lag that fits the whole run best.
#include <algorithm>
#include <cmath>
#include <vector>

struct PitchSample
{
    double seconds; // end of the block that produced the pitch
    float pitch;    // MIDI
};

struct PitchFollowing
{
    double worst = 0.0; // semitones
    double mean = 0.0;  // semitones
    double lag = 0.0;   // seconds
};

// truth(seconds) is the true pitch at that time; lags from 0 to maxLag in 1 ms steps are tried
// and the one with the least worst error is kept.
template <typename Truth>
PitchFollowing FollowingError(const std::vector<PitchSample>& tracked, Truth truth, double maxLag = 0.06)
{
    PitchFollowing best;
    best.worst = 1e9;
    if (tracked.empty())
        return best;
    for (int ms = 0; ms <= int(maxLag * 1000.0 + 0.5); ++ms)
    {
        const double lag = ms / 1000.0;
        PitchFollowing at { 0.0, 0.0, lag };
        for (const PitchSample& s : tracked)
        {
            const double error = std::fabs(s.pitch - truth(s.seconds - lag));
            at.worst = std::max(at.worst, error);
            at.mean += error / double(tracked.size());
        }
        if (at.worst < best.worst)
            best = at;
    }
    return best;
}
