/*
 * Treats neighbouring events with the same segment number as one run. RebuildSegments folds each
 * run's notes into one summary event, and RootAnnotator recognizes one chord from the run's notes
 * and writes it back to the events. AnnotateTrack runs that step last, after the grips and, unless
 * the mode leaves them out, the fingers.
 */
#include "modules/looper/track/ChordRecognition.h"
#include "modules/looper/track/Track.h"
#include "modules/looper/track/TrackAnnotators.h"

namespace track_segments
{
// The end (one past) of the run of equal segment numbers that starts at from.
size_t RunEnd(const std::vector<TrackEvent>& events, size_t from)
{
    // Starting one past from makes every run at least one event long, so the callers' loops
    // advance.
    size_t to = from + 1;
    while (to < events.size() && events[to].segment == events[from].segment)
        ++to;
    return to;
}
} // namespace track_segments

void Track::RebuildSegments()
{
    ClearEvents(segments);
    for (size_t from = 0; from < events.size();)
    {
        const size_t to = track_segments::RunEnd(events, from);
        // The first event is copied whole and later ones add only the string and fret pairs still
        // lacking; a run without notes yields no segment.
        TrackEvent summary = events[from];
        summary.kind = TrackEvent::kGripSegment;
        for (size_t e = from + 1; e < to; ++e)
            for (const TrackNote& n : events[e].notes)
                if (!summary.HasNoteAt(n.string, n.fret))
                    summary.AddNoteCopy(n);
        if (!summary.notes.empty())
            segments.push_back(std::move(summary));
        from = to;
    }
}

bool RootAnnotator::Annotate(Track& track, bool)
{
    std::vector<TrackEvent>& events = track.events;
    for (size_t from = 0; from < events.size();)
    {
        const size_t to = track_segments::RunEnd(events, from);
        TrackEvent chord;
        chord.tuning = events[from].tuning;
        for (size_t e = from; e < to; ++e)
            chord.AddNoteCopies(events[e]);
        // Lasts only when the run opens with a beat, since the loop below overwrites every other
        // kind with the recognized chord.
        if (!events[from].notes.empty())
            events[from].root = int16_t(PitchClassOf(events[from].NoteOf(events[from].notes[0])));
        RecognizeChord(chord, true);
        for (size_t e = from; e < to; ++e)
            if (events[e].kind != TrackEvent::kBeat)
            {
                events[e].root = chord.root;
                events[e].quality = chord.quality;
            }
        from = to;
    }
    return true;
}

bool AnnotateTrack(Track& track, bool keepGrips, bool keepFingers, bool)
{
    GlobalGripAnnotator().Annotate(track, keepGrips);
    if (track.annotationMode != Track::kAnnotateWithoutFingers)
        FingerAnnotator().Annotate(track, keepFingers);
    return RootAnnotator().Annotate(track, false);
}
