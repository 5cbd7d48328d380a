#pragma once
// Small tracks and events of the track tests: shapes by their frets, beats and chords at times,
// and events shown in the tests' short fret form.
#include "modules/looper/track/Track.h"
#include "support/GripText.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace track_fixtures
{
constexpr int x = -1; // a string not played

// One note per played string, in string order, velocity 100.
inline TrackEvent Shape(std::initializer_list<int> frets, int32_t time = 0)
{
    TrackEvent e;
    e.time = time;
    int s = 0;
    for (int f : frets)
    {
        if (f >= 0)
        {
            TrackNote n { uint8_t(s), uint8_t(f) };
            n.velocity = 100;
            e.AddNote(std::move(n));
        }
        ++s;
    }
    return e;
}

inline TrackEvent Beat(int32_t time, int number, int weight = 1)
{
    TrackEvent e;
    e.kind = TrackEvent::kBeat;
    e.time = time;
    e.root = int16_t(number);
    e.quality = uint8_t(weight);
    return e;
}

inline std::string Frets(const TrackEvent& e)
{
    uint8_t frets[6];
    e.StringFrets(frets, 6);
    return grip_text::FretsText(frets);
}

// Strings and frets of the notes in list order ("2:0 1:5").
inline std::string Notes(const TrackEvent& e)
{
    std::string s;
    for (const TrackNote& n : e.notes)
        s += (s.empty() ? "" : " ") + std::to_string(n.string) + ":" + std::to_string(n.fret);
    return s;
}

inline std::vector<int32_t> Times(const Track& track, int kind = -1)
{
    std::vector<int32_t> times;
    for (const TrackEvent& e : track.events)
        if (kind < 0 || e.kind == kind)
            times.push_back(e.time);
    return times;
}

// A track of beats at the times, numbered in order.
inline Track::Ptr BeatTrack(std::initializer_list<int32_t> times, int tempo = 120)
{
    Track::Ptr track(new Track(tempo));
    int number = 0;
    for (int32_t t : times)
        track->AddEvent(Beat(t, number++));
    return track;
}
} // namespace track_fixtures
