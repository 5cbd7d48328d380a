#include "modules/looper/livetrack/MelodyLineFinder.h"
#include "modules/looper/livetrack/LiveTrackTimes.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int32_t kNoLimit = 999999;
constexpr int32_t kSameOnsetMs = 10;
constexpr int32_t kLegatoGapMs = 99;
constexpr int32_t kLegatoSemitones = 5;
} // namespace

MelodyLineFinder::MelodyLineFinder()
{
    scores.reserve(size_t(kReserved));
    firstSteps.reserve(size_t(kReserved));
    successors.reserve(size_t(kReserved));
    plainBests.reserve(size_t(kReserved));
    plainBestNotes.reserve(size_t(kReserved));
}

float MelodyLineFinder::Score(const std::vector<LiveTrackNote>& notes, float frameLength, int a)
{
    const int count = int(notes.size());
    if (a < 0 || a >= count)
        return 0.0f;
    scores.assign(size_t(count), 0.0f);
    firstSteps.assign(size_t(count), 0.0f);
    successors.assign(size_t(count), count - 1);
    plainBests.assign(size_t(count), 0.0f);
    plainBestNotes.assign(size_t(count), count - 1);
    const auto endOf = [&](const LiveTrackNote& n) {
        return int64_t(n.onset) + live_track_times::FramesToMs(n.length, frameLength);
    };
    // A note's score needs only the scores of later notes, so they are made from the last note
    // back: the chain of a long take never recurses as deep as the take is long.
    for (int b = count - 1; b >= a; --b)
    {
        const LiveTrackNote& n = notes[size_t(b)];
        const int64_t end = endOf(n);
        int64_t limit = kNoLimit;
        float best = 0.0f;
        // Notes begun before the legato window that are still under this note's end are no step:
        // the scan starts at the window (the list is sorted by onset).
        const int64_t from = std::max(int64_t(n.onset) + kSameOnsetMs, end - kLegatoGapMs);
        int i = int(std::partition_point(notes.begin() + b + 1, notes.end(),
                                         [from](const LiveTrackNote& next) { return int64_t(next.onset) < from; })
                    - notes.begin());
        for (; i < count; ++i)
        {
            const LiveTrackNote& next = notes[size_t(i)];
            if (int64_t(next.onset) > limit + kSameOnsetMs)
                break;
            if (int64_t(next.onset) > end + kLegatoGapMs)
            {
                // Past the window every note is a plain step, each moving the limit to its own
                // end, so the steps run to the next gap in the chain of overlapping notes: the
                // best of that run is kept for it.
                if (plainBests[size_t(i)] > best)
                {
                    best = plainBests[size_t(i)];
                    successors[size_t(b)] = plainBestNotes[size_t(i)];
                    firstSteps[size_t(b)] = 1.0f;
                }
                break;
            }
            float worth = 1.0f;
            const int64_t interval = std::llabs(int64_t(next.note) - int64_t(n.note));
            if (std::llabs(int64_t(next.onset) - end) <= kLegatoGapMs && interval <= kLegatoSemitones)
                worth = 1.0f / float(interval + 1) + 1.0f;
            else if (int64_t(next.onset) <= end)
                continue;
            else
                limit = endOf(next);
            if (scores[size_t(i)] + worth > best)
            {
                best = scores[size_t(i)] + worth;
                successors[size_t(b)] = i;
                firstSteps[size_t(b)] = worth;
            }
        }
        scores[size_t(b)] = best;
        // The best plain step from here to the gap: a gap is a note begun more than the same-onset
        // time after the end of the note before it. The earlier note wins a tie, as in the scan.
        plainBests[size_t(b)] = scores[size_t(b)] + 1.0f;
        plainBestNotes[size_t(b)] = b;
        const bool gapAfter = b + 1 >= count || int64_t(notes[size_t(b + 1)].onset) > end + kSameOnsetMs;
        if (!gapAfter && plainBests[size_t(b + 1)] > plainBests[size_t(b)])
        {
            plainBests[size_t(b)] = plainBests[size_t(b + 1)];
            plainBestNotes[size_t(b)] = plainBestNotes[size_t(b + 1)];
        }
    }
    return scores[size_t(a)];
}

void MelodyLineFinder::MarkLine(std::vector<LiveTrackNote>& notes) const
{
    for (LiveTrackNote& n : notes)
        n.line = 0;
    const int count = int(notes.size());
    if (count < 2 || int(successors.size()) != count)
        return;
    for (int i = 0;;)
    {
        notes[size_t(i)].line = 1;
        const int next = successors[size_t(i)];
        if (next >= count - 1 || next <= i)
            return;
        i = next;
    }
}
