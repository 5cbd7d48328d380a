/*
 * Turns beats into times and back: which beat a time belongs to, how long a beat lasts, and the
 * times, tempo and distances that follow. Beats are the fixed points, and other events are placed
 * by their fraction of the beat they lie in. UpdateTimes rebuilds the beat map that BeatIndexAt
 * reads.
 */
#include "modules/looper/track/Track.h"
#include "modules/looper/track/TrackTime.h"

#include <algorithm>
#include <cmath>

int Track::BeatIndexAt(int32_t time) const
{
    const auto after = beatMap.upper_bound(time);
    // With beats at 0 and 500, time 499 gives the first and 500 the second.
    return after == beatMap.begin() ? -1 : std::prev(after)->second;
}

int Track::BeatLength(int index) const
{
    if (events.empty())
        return 0;
    index = std::clamp(index, 0, int(events.size()) - 1);
    int before = -1, after = -1;
    for (int i = index; i >= 0 && before < 0; --i)
        if (events[size_t(i)].kind == TrackEvent::kBeat)
            before = i;
    for (int i = index + 1; i < int(events.size()) && after < 0; ++i)
        if (events[size_t(i)].kind == TrackEvent::kBeat)
            after = i;
    // The last beat has no successor and lasts until the last event; if it is that event, its
    // length is 0.
    const int64_t end = after >= 0 ? events[size_t(after)].time : events.back().time;
    if (before >= 0)
        return int(std::clamp<int64_t>(end - events[size_t(before)].time, INT32_MIN, INT32_MAX));
    // Ahead of the first beat the length runs from time 0 to that beat; without beats it is 0.
    return after >= 0 ? events[size_t(after)].time : 0;
}

void Track::UpdateTimes()
{
    if (!events.empty())
    {
        // Events ahead of the first beat are measured from the first event's time as it was before
        // this pass.
        double beatTime = events[0].time;
        double beatLength = BeatLength(0);
        for (size_t i = 0; i < events.size(); ++i)
        {
            TrackEvent& e = events[i];
            if (e.kind == TrackEvent::kBeat)
            {
                beatTime = e.time;
                // With a beat at 1000 lasting 500, a fraction of 0.5 lands on 1250.
                beatLength = BeatLength(int(i));
            }
            else
                e.time = track_time::Rounded(beatLength * double(e.beatFraction) + beatTime);
        }
    }
    RebuildBeatMap(); // beats may have moved: the map follows them
}

void Track::EstimateTempo()
{
    if (events.empty())
    {
        tempo = 0;
        return;
    }
    int sum = 0, weight = 0;
    for (const TrackEvent& e : events)
        if (e.kind == TrackEvent::kBeat)
        {
            // A beat without a weight takes the last one given, and counts 0 if none came before.
            if ((e.quality & 0x0f) != 0)
                weight = e.quality & 0x0f;
            sum += weight;
        }
    const double span = double(events.back().time) - double(events.front().time);
    if (span == 0.0)
        return; // no time to measure a tempo over
    // Weights adding up to 8 over 4000 ms make 120.
    tempo = track_time::Rounded(double(sum) * 60.0 / span * 1000.0);
}

float Track::BeatSpan(int a, int b) const
{
    if (events.empty())
        return 0.0f;
    a = std::clamp(a, 0, int(events.size()) - 1);
    b = std::clamp(b, 0, int(events.size()) - 1);
    int beats = 0;
    for (int i = a + 1; i <= b; ++i)
        beats += events[size_t(i)].kind == TrackEvent::kBeat ? 1 : 0;
    // From fraction 0.5 across one beat to fraction 0.25 is 0.75 beats. Expects a not to lie after
    // b.
    return float(beats) + events[size_t(b)].beatFraction - events[size_t(a)].beatFraction;
}

float Track::BeatsBetween(const TrackEvent& x, const TrackEvent& y) const
{
    const int a = IndexOf(x), b = IndexOf(y);
    if (a < 0 || b < 0)
        return 0.0f;
    return BeatSpan(a, b);
}
