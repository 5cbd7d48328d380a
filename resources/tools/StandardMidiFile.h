#pragma once
// A one-track standard MIDI file of plain notes, for rendering with fluidsynth: the build's table
// tool and the tests that render General MIDI audio write their phrases with it. Plain C++.

#include <algorithm>
#include <cstdint>
#include <vector>

struct MidiNote
{
    double onset;     // seconds
    double duration;  // seconds
    int note;
    int velocity = 100;
};

namespace standard_midi_file
{
inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
inline void PutVarLength(std::vector<uint8_t>& b, uint32_t v)
{
    uint8_t bytes[5];
    int n = 0;
    do
    {
        bytes[n++] = uint8_t(v & 0x7f);
        v >>= 7;
    } while (v != 0);
    while (n-- > 0)
        b.push_back(uint8_t(bytes[n] | (n > 0 ? 0x80 : 0)));
}
} // namespace standard_midi_file

// A one-track standard MIDI file at 1000 ticks per second (tempo 1 s per 1000-tick beat).
inline std::vector<uint8_t> MidiFileOf(const std::vector<MidiNote>& notes, int program)
{
    using namespace standard_midi_file;
    struct Event
    {
        uint32_t tick;
        uint8_t status, data1, data2;
    };
    std::vector<Event> events{{0, 0xc0, uint8_t(program), 0}};
    for (const MidiNote& n : notes)
    {
        events.push_back({uint32_t(n.onset * 1000.0), 0x90, uint8_t(n.note), uint8_t(n.velocity)});
        events.push_back({uint32_t((n.onset + n.duration) * 1000.0), 0x80, uint8_t(n.note), 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::vector<uint8_t> track{0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40}; // 1 000 000 us per beat
    uint32_t last = 0;
    for (const Event& e : events)
    {
        PutVarLength(track, e.tick - last);
        last = e.tick;
        track.push_back(e.status);
        track.push_back(e.data1);
        if ((e.status & 0xf0) != 0xc0)
            track.push_back(e.data2);
    }
    track.insert(track.end(), {0x00, 0xff, 0x2f, 0x00});
    std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xe8};
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    Put32(file, uint32_t(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}
