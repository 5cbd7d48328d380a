#pragma once
// Renders a few notes with Debian's fluidsynth and its General MIDI soundfont into a temporary
// folder and reads the result back as mono floats. Tests that need it skip when either is
// missing. Only names made here reach the command line.
#include "support/UniqueTempFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct MidiNote
{
    double onset;     // seconds
    double duration;  // seconds
    int note;
    int velocity = 100;
};

inline const char* GeneralMidiSoundfont() { return "/usr/share/sounds/sf2/FluidR3_GM.sf2"; }

inline bool FluidsynthAvailable()
{
    return juce::File("/usr/bin/fluidsynth").existsAsFile() && juce::File(GeneralMidiSoundfont()).existsAsFile();
}

namespace fluidsynth_detail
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
} // namespace fluidsynth_detail

// A one-track standard MIDI file at 1000 ticks per second (tempo 1 s per 1000-tick beat).
inline std::vector<uint8_t> MidiFileOf(const std::vector<MidiNote>& notes, int program)
{
    using namespace fluidsynth_detail;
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

// Mono samples of the notes played by a General MIDI program (25: steel-string guitar); empty
// when rendering failed.
inline std::vector<float> RenderWithFluidsynth(const std::vector<MidiNote>& notes, int program, int sampleRate)
{
    const juce::File folder = UniqueTempFolder("strandel-fluidsynth");
    folder.createDirectory();
    const juce::File midi = folder.getChildFile("phrase.mid"), raw = folder.getChildFile("phrase.raw");
    const std::vector<uint8_t> bytes = MidiFileOf(notes, program);
    midi.replaceWithData(bytes.data(), bytes.size());
    const std::string command = "/usr/bin/fluidsynth -n -i -q -R 0 -C 0 -T raw -O float -E little -r "
                                + std::to_string(sampleRate) + " -F '" + raw.getFullPathName().toStdString()
                                + "' '" + GeneralMidiSoundfont() + "' '" + midi.getFullPathName().toStdString()
                                + "' > /dev/null 2>&1";
    std::vector<float> mono;
    if (std::system(command.c_str()) == 0)
    {
        juce::MemoryBlock data;
        raw.loadFileAsData(data);
        const auto* stereo = static_cast<const float*>(data.getData());
        const size_t frames = data.getSize() / (2 * sizeof(float));
        mono.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    }
    folder.deleteRecursively();
    return mono;
}
