/*
 * Fills one long-lived track with a random take, many of its values at the ends of their ranges,
 * and runs the annotation pass over it. Group numbers must then index the track's grip lists.
 * After that two annotators run alone, and each must number the take without gaps or leave it
 * untouched. The selection and grip calls at the end have no checks of their own and run for the
 * sanitizers.
 */
#include "LiveTrackSweep.h"
#include "modules/looper/livetrack/LiveTrack.h"
#include "modules/looper/livetrack/LiveTrackAnnotators.h"
#include "support/FuzzRun.h"

#include <climits>
#include <vector>

namespace
{
int32_t AnyTime(std::mt19937& random)
{
    // The extremes make sums such as onset plus length overflow wherever they are taken in 32
    // bits.
    const int32_t extremes[] = { INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX - 1, INT32_MAX };
    return random() % 16 == 0 ? extremes[random() % 6] : int32_t(random() % 20000) - 2000;
}

// The usual range is 0 to usual - 1, so usual must be above zero for the modulo.
int32_t AnyValue(std::mt19937& random, int32_t usual)
{
    const int32_t extremes[] = { INT32_MIN, -1000, -1, 0, 128, 255, 256, INT32_MAX };
    return random() % 12 == 0 ? extremes[random() % 8] : int32_t(random() % uint32_t(usual));
}
} // namespace

void SweepLiveTrackPass(std::mt19937& random)
{
    using fuzz_run::Check;
    // One track for the whole run (its chord map takes long to build under the sanitizers); the
    // tempo clears its take and pins.
    static LiveTrack track;
    const int32_t tempos[] = { INT32_MIN, 0, 1, 60, 100, 240, 100000, INT32_MAX };
    track.SetTempo(random() % 2 ? tempos[random() % 8] : 100);
    const int count = random() % 10 == 0 ? 0 : int(random() % 60);
    const juce::ScopedLock sl(track.GetLock());
    for (int i = 0; i < count; ++i)
    {
        LiveTrackNote n;
        n.onset = n.gridTime = AnyTime(random);
        n.note = random() % 8 == 0 ? AnyValue(random, 300) : 40 + int32_t(random() % 45);
        n.level = AnyValue(random, 127);
        n.length = AnyValue(random, 200);
        n.group = AnyValue(random, 5000);
        n.chordSegment = AnyValue(random, 5000);
        n.line = AnyValue(random, 3);
        if (random() % 4 == 0)
        {
            // The string runs from -3 to 8, and half the time fixedString disagrees with it or is
            // extreme.
            n.fixed = -1;
            n.string = int32_t(random() % 12) - 3;
            n.fixedString = random() % 2 ? n.string : AnyValue(random, 9);
        }
        track.InsertNote(n);
    }
    for (int p = int(random() % 6); p > 0; --p)
    {
        // Pin times are drawn afresh, so a pin need not fall on any note.
        track.GripPins()[AnyTime(random)] = AnyValue(random, 8);
        track.PositionPins()[AnyTime(random)] = AnyValue(random, 20);
    }
    Check(track.RunAnnotationPass(random() % 2 == 0), "a pass without an exit request completes");
    for (const LiveTrackNote& n : track.Notes())
    {
        Check(n.group >= 0 && n.group < track.NumGripLists(), "every group has a grip list");
        Check(n.dropped <= 1, "dropped is a flag");
    }
    // Each annotator numbers the whole take, one segment after the other from 1, or nothing.
    const auto numbersWholeOrNothing = [&](LiveTrackAnnotator&& annotator, int32_t LiveTrackNote::*field) {
        // No segment number is negative, so -5 shows whether the annotator wrote to a note.
        for (LiveTrackNote& n : track.EditNotes())
            n.*field = -5;
        const bool done = annotator.Annotate(track);
        // Starting at 1 lets the first note be 1 or 2 in the loop; the check after it narrows that
        // to 1. Numbers 1 1 2 3 pass, while 1 3 fails at the 3.
        int32_t previous = done ? 1 : -5;
        for (const LiveTrackNote& n : track.Notes())
        {
            Check(done ? (n.*field == previous || n.*field == previous + 1) : n.*field == -5,
                  "segments follow each other or stay as they were");
            previous = n.*field;
        }
        Check(!done || track.Notes().empty() || track.Notes().front().*field == 1, "the first segment is 1");
    };
    numbersWholeOrNothing(GripAnnotator(), &LiveTrackNote::group);
    // The check above overwrote the groups, so the pass runs again before the chord annotator
    // reads the track.
    track.RunAnnotationPass(false);
    numbersWholeOrNothing(ChordAnnotator(), &LiveTrackNote::chordSegment);
    track.SelectGroupAt(AnyTime(random));
    track.IdentifySelectionChord();
    track.NextGrip();
    track.PreviousGrip();
}
