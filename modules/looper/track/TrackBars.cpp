/*
 * Finds bars that are played alike, a bar being the events between one beat and the next.
 * FindRepeatedBars first sorts the bars by the sum of their note numbers, then compares the pairs
 * within each sum by length and by SameBars, and gathers matches into sets. Bar starts are looked
 * up through the beat map, which must agree with the events.
 */
#include "modules/looper/track/Track.h"

#include <cstdlib>

namespace track_bars
{
constexpr int kSameLengthMs = 40;

bool IsBeat(const std::vector<TrackEvent>& events, size_t i) { return events[i].kind == TrackEvent::kBeat; }

// Whether the events from i up to the next beat (or the end) have no notes.
bool RestIsSilent(const std::vector<TrackEvent>& events, size_t i)
{
    for (; i < events.size() && !IsBeat(events, i); ++i)
        if (!events[i].notes.empty())
            return false;
    return true;
}
} // namespace track_bars

bool Track::SameBars(int i, int j) const
{
    const int n = int(events.size());
    if (i < 0 || j < 0 || i >= n || j >= n)
        return false;
    // Starts behind the two beats, so the beats' own contents play no part.
    size_t a = size_t(i) + 1, b = size_t(j) + 1;
    while (a < events.size() && b < events.size() && !track_bars::IsBeat(events, a) && !track_bars::IsBeat(events, b))
    {
        if (!events[a].SameNotes(events[b]))
            return false;
        ++a;
        ++b;
    }
    // One bar may be longer in events if the surplus has no notes: a chord followed by an empty
    // step equals the chord alone.
    return track_bars::RestIsSilent(events, a) && track_bars::RestIsSilent(events, b);
}

void Track::FindRepeatedBars(std::map<int, std::set<int>>& groups) const
{
    // Bars with the same notes have the same sum, so other pairs need no comparison. The reverse
    // does not hold: 60 + 64 and 62 + 62 are both 124, hence SameBars below.
    std::map<long long, std::vector<int>> bySum;
    for (int beat : BeatIndices())
    {
        long long sum = 0;
        for (size_t i = size_t(beat) + 1; i < events.size() && !track_bars::IsBeat(events, i); ++i)
            for (const TrackNote& note : events[i].notes)
                sum += events[i].NoteOf(note);
        bySum[sum].push_back(beat);
    }
    std::map<int, std::set<int>> found;
    for (const auto& [sum, beats] : bySum)
    {
        // Fewer than three bars could never make a set that is reported.
        if (beats.size() < 3)
            continue;
        for (size_t x = 0; x < beats.size(); ++x)
            for (size_t y = x + 1; y < beats.size(); ++y)
            {
                const int r = BeatIndexAt(events[size_t(beats[x])].time);
                const int q = BeatIndexAt(events[size_t(beats[y])].time);
                if (r < 0 || q < 0)
                    continue;
                // Bars alike in length either way round.
                if (std::llabs(int64_t(BeatLength(r)) - BeatLength(q)) > track_bars::kSameLengthMs || !SameBars(r, q))
                    continue;
                auto holding = [&](int beat) {
                    for (auto& [key, set] : found)
                        if (set.count(beat) != 0)
                            return &set;
                    return static_cast<std::set<int>*>(nullptr);
                };
                // Sets grow through either partner. With equal notes and lengths of 1000, 1030 and
                // 1060 ms, the first and third differ by 60 and do not match, yet the second
                // brings both into one set.
                if (std::set<int>* withR = holding(r))
                    withR->insert(q);
                else if (std::set<int>* withQ = holding(q))
                    withQ->insert(r);
                else
                    found[r] = { r, q };
            }
    }
    // Adds to what the caller's map already holds; each key is the bar that opened the set.
    for (auto& [key, set] : found)
        if (set.size() > 2)
            groups[key].insert(set.begin(), set.end());
}
