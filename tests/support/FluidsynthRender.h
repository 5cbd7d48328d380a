#pragma once
// Renders a few notes with Debian's fluidsynth and its General MIDI soundfont into a temporary
// folder and reads the result back as mono floats. Tests that need it skip when either is
// missing. Only names made here reach the command line.
#include "resources/tools/StandardMidiFile.h"
#include "support/UniqueTempFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline const char* GeneralMidiSoundfont() { return "/usr/share/sounds/sf2/FluidR3_GM.sf2"; }

inline bool FluidsynthAvailable()
{
    return juce::File("/usr/bin/fluidsynth").existsAsFile() && juce::File(GeneralMidiSoundfont()).existsAsFile();
}

// Mono samples of the notes played by a General MIDI program (25: steel-string guitar) of a
// soundfont (a path made by the caller, not outside input); empty when rendering failed.
inline std::vector<float> RenderWithFluidsynth(const std::vector<MidiNote>& notes, int program, int sampleRate,
                                               const std::string& soundfont = GeneralMidiSoundfont())
{
    const juce::File folder = UniqueTempFolder("strandel-fluidsynth");
    folder.createDirectory();
    const juce::File midi = folder.getChildFile("phrase.mid"), raw = folder.getChildFile("phrase.raw");
    const std::vector<uint8_t> bytes = MidiFileOf(notes, program);
    midi.replaceWithData(bytes.data(), bytes.size());
    const std::string command = "/usr/bin/fluidsynth -n -i -q -R 0 -C 0 -T raw -O float -E little -r "
                                + std::to_string(sampleRate) + " -F '" + raw.getFullPathName().toStdString()
                                + "' '" + soundfont + "' '" + midi.getFullPathName().toStdString()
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
