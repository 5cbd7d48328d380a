#include "modules/looper/livetrack/MelodyLineFinder.h"
#include "modules/looper/livetrack/LiveTrackTimes.h"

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
}

float MelodyLineFinder::Score(const std::vector<LiveTrackNote>& notes, float frameLength, int a)
{
    const int count = int(notes.size());
    if (a < 0 || a >= count)
        return 0.0f;
    scores.assign(size_t(count), 0.0f);
    firstSteps.assign(size_t(count), 0.0f);
    successors.assign(size_t(count), count - 1);
    // A note's score needs only the scores of later notes, so they are made from the last note
    // back: the chain of a long take never recurses as deep as the take is long.
    for (int b = count - 1; b >= a; --b)
    {
        const LiveTrackNote& n = notes[size_t(b)];
        const int64_t end = int64_t(n.onset) + live_track_times::FramesToMs(n.length, frameLength);
        int64_t limit = kNoLimit;
        float best = 0.0f;
        for (int i = b + 1; i < count; ++i)
        {
            const LiveTrackNote& next = notes[size_t(i)];
            if (int64_t(next.onset) < int64_t(n.onset) + kSameOnsetMs)
                continue;
            if (int64_t(next.onset) > limit + kSameOnsetMs)
                break;
            float worth = 1.0f;
            const int64_t interval = std::llabs(int64_t(next.note) - int64_t(n.note));
            if (std::llabs(int64_t(next.onset) - end) <= kLegatoGapMs && interval <= kLegatoSemitones)
                worth = 1.0f / float(interval + 1) + 1.0f;
            else if (int64_t(next.onset) <= end)
                continue;
            else
                limit = int64_t(next.onset) + live_track_times::FramesToMs(next.length, frameLength);
            if (scores[size_t(i)] + worth > best)
            {
                best = scores[size_t(i)] + worth;
                successors[size_t(b)] = i;
                firstSteps[size_t(b)] = worth;
            }
        }
        scores[size_t(b)] = best;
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
