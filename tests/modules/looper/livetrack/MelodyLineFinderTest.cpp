// The melodic line's chain scores over seeded takes of several kinds, against a scan of every
// later note for every note: the finder skips the notes its steps cannot reach, so it must find
// the same score, successor and first step for every note.
#include "modules/looper/livetrack/LiveTrackTimes.h"
#include "modules/looper/livetrack/MelodyLineFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace melody_line_finder_test
{
constexpr float kLineFrameMs = 128.0f / 44.1f;

struct Chain
{
    std::vector<float> scores, firstSteps;
    std::vector<int> successors;
};

// Every later note in turn, as a step is defined: same onsets are no step; a legato step starts
// within 99 ms of the end and 5 semitones; a plain one starts after the end and, until a later
// note starts 10 ms past the last plain step's end (or past 1,000,009 ms), so may the others.
Chain ScanEveryNote(const std::vector<LiveTrackNote>& notes)
{
    const int count = int(notes.size());
    Chain c { std::vector<float>(size_t(count), 0.0f), std::vector<float>(size_t(count), 0.0f),
              std::vector<int>(size_t(count), count - 1) };
    for (int b = count - 1; b >= 0; --b)
    {
        const LiveTrackNote& n = notes[size_t(b)];
        const int64_t end = int64_t(n.onset) + live_track_times::FramesToMs(n.length, kLineFrameMs);
        int64_t limit = 999999;
        float best = 0.0f;
        for (int i = b + 1; i < count; ++i)
        {
            const LiveTrackNote& next = notes[size_t(i)];
            if (int64_t(next.onset) < int64_t(n.onset) + 10)
                continue;
            if (int64_t(next.onset) > limit + 10)
                break;
            float worth = 1.0f;
            const int64_t interval = std::llabs(int64_t(next.note) - int64_t(n.note));
            if (std::llabs(int64_t(next.onset) - end) <= 99 && interval <= 5)
                worth = 1.0f / float(interval + 1) + 1.0f;
            else if (int64_t(next.onset) <= end)
                continue;
            else
                limit = int64_t(next.onset) + live_track_times::FramesToMs(next.length, kLineFrameMs);
            if (c.scores[size_t(i)] + worth > best)
            {
                best = c.scores[size_t(i)] + worth;
                c.successors[size_t(b)] = i;
                c.firstSteps[size_t(b)] = worth;
            }
        }
        c.scores[size_t(b)] = best;
    }
    return c;
}

struct TakeKind
{
    const char* name;
    int notes;
    int gapMs;       // onsets this far apart at most (random below it)
    int longestFrames;
    int firstOnset;
};
} // namespace melody_line_finder_test

using namespace melody_line_finder_test;

TEST(MelodyLineFinder, ScoresEveryNoteAsAScanOfEveryLaterNoteDoes)
{
    const TakeKind kinds[] = {
        { "sparse single notes", 300, 400, 60, 0 },
        { "struck a millisecond apart", 600, 1, 70, 0 },
        { "ringing over one another", 600, 30, 400, 0 },
        { "chains broken near the same-onset time", 600, 40, 12, 0 },
        { "chords and held notes", 500, 120, 2000, 0 },
        { "past the line's time limit", 400, 60, 100, 999000 },
    };
    std::mt19937 random(84);
    for (const TakeKind& kind : kinds)
        for (int take = 0; take < 4; ++take)
        {
            std::vector<LiveTrackNote> notes(size_t(kind.notes));
            int32_t at = kind.firstOnset;
            for (LiveTrackNote& n : notes)
            {
                at += int32_t(random() % uint32_t(kind.gapMs + 1));
                n.onset = at;
                n.note = 40 + int32_t(random() % 24);
                n.length = 1 + int32_t(random() % uint32_t(kind.longestFrames));
            }
            const Chain expected = ScanEveryNote(notes);
            MelodyLineFinder finder;
            EXPECT_EQ(finder.Score(notes, kLineFrameMs, 0), expected.scores[0]) << kind.name;
            for (int i = 0; i < kind.notes; ++i)
            {
                ASSERT_EQ(finder.SuccessorOf(i), expected.successors[size_t(i)]) << kind.name << ", note " << i;
                ASSERT_EQ(finder.FirstStepOf(i), expected.firstSteps[size_t(i)]) << kind.name << ", note " << i;
            }
        }
}
