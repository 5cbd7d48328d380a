/*
 * Snaps a track's chords to sixteen even steps per beat. One pass over the events drops every
 * chord into its nearest step, and each beat event closes the steps gathered since the one before,
 * so the result holds only steps and beats and ends on the last beat. Quantized builds a second
 * track from that list, while Quantize puts it into this one; both rebuild the beat map once all
 * events are appended.
 */
#include "modules/looper/track/Track.h"
#include "modules/looper/track/TrackTime.h"

#include <cmath>

namespace track_quantize
{
// The 16 steps of the beat being filled, each an empty step until a chord's notes land in it.
struct Steps
{
    std::vector<TrackEvent> steps;

    explicit Steps(const GuitarTuning& tuning) : steps(Track::kStepsPerBeat) { Reset(tuning); }
    void Reset(const GuitarTuning& tuning)
    {
        for (size_t j = 0; j < steps.size(); ++j)
        {
            TrackEvent fresh;
            fresh.kind = TrackEvent::kEmptyStep;
            fresh.tuning = tuning;
            // Where the step stands in its beat, so that re-timing the beats keeps it in place.
            fresh.beatFraction = float(j) / float(Track::kStepsPerBeat);
            steps[j] = std::move(fresh);
        }
    }
};
} // namespace track_quantize

std::vector<TrackEvent> Track::QuantizedEvents() const
{
    std::vector<TrackEvent> out;
    track_quantize::Steps steps(tuning);
    std::vector<const TrackEvent*> pending;
    int64_t c = 0;
    int beatIndex = -1;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const TrackEvent& e = events[i];
        if (e.kind == TrackEvent::kChord)
        {
            const int64_t beatTime = beatIndex >= 0 ? events[size_t(beatIndex)].time : events[0].time;
            const int length = BeatLength(int(i));
            // The nearest step, halves rounding up: 300 into a beat of length 1000 gives 4.8 and
            // lands in step 5, while 980 gives 16, which lies past the last step and waits in
            // pending for step 0 of the next beat.
            const double step = length > 0 ? std::floor(double(e.time - beatTime) / double(length) * 16.0 + 0.5) : 0.0;
            if (step >= 0.0 && step < double(kStepsPerBeat))
                steps.steps[size_t(step)].AddNoteCopies(e);
            else
                pending.push_back(&e);
        }
        else if (e.kind == TrackEvent::kBeat)
        {
            if (i > 0)
                for (int j = 0; j < kStepsPerBeat; ++j)
                {
                    TrackEvent& s = steps.steps[size_t(j)];
                    s.time = track_time::Rounded(double(c) + std::floor(j * 0.0625 * double(e.time - c) + 0.5));
                    s.kind = s.notes.empty() ? TrackEvent::kEmptyStep : TrackEvent::kChord;
                    out.push_back(std::move(s));
                }
            out.push_back(e);
            // Steps moved into out need fresh contents before the pending chords land in step 0.
            steps.Reset(tuning);
            for (const TrackEvent* p : pending)
                steps.steps[0].AddNoteCopies(*p);
            pending.clear();
            c = e.time;
            beatIndex = int(i);
        }
    }
    return out;
}

Track::Ptr Track::Quantized() const
{
    Ptr quantized(new Track(tempo));
    quantized->tuning = tuning;
    for (const TrackEvent& e : QuantizedEvents())
        quantized->AppendEvent(e);
    quantized->RebuildBeatMap();
    return quantized;
}

void Track::Quantize()
{
    // The whole list is built before ClearEvents, because QuantizedEvents reads the events being
    // replaced.
    std::vector<TrackEvent> quantized = QuantizedEvents();
    ClearEvents(events);
    for (const TrackEvent& e : quantized)
        AppendEvent(e);
    RebuildBeatMap();
}
