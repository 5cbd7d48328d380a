#pragma once
// MP3 test files made with Debian's lame from a sine rendered here: a WAV of the source is written
// to a temporary folder, lame encodes it there, and the bytes come back. Tests that need it skip
// when lame is missing. Only names made here reach the command line.
#include "support/UniqueTempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

inline bool LameAvailable() { return juce::File("/usr/bin/lame").existsAsFile(); }

// A sine at -6 dBFS per channel, 440 Hz on the left and 550 Hz on the right, so that swapped
// channels show.
inline juce::AudioBuffer<float> SineSource(int channels, double rate, int length)
{
    juce::AudioBuffer<float> source(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            source.setSample(c, i, 0.5f * float(std::sin(2.0 * juce::MathConstants<double>::pi * (440.0 + 110.0 * c) * i / rate)));
    return source;
}

// The source as an .mp3 made by `lame --quiet <options>` (for example "-b 128", "-V 2",
// "--add-id3v2 --tt Sine", "-t" for no info frame); empty when encoding failed.
inline juce::MemoryBlock EncodeWithLame(const juce::AudioBuffer<float>& source, double rate, const std::string& options)
{
    const juce::File folder = UniqueTempFolder("strandel-lame");
    folder.createDirectory();
    const juce::File wav = folder.getChildFile("source.wav"), mp3 = folder.getChildFile("encoded.mp3");
    juce::MemoryBlock encoded;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            new juce::FileOutputStream(wav), rate, unsigned(source.getNumChannels()), 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer(source, 0, source.getNumSamples());
    }
    const std::string command = "/usr/bin/lame --quiet " + options + " '" + wav.getFullPathName().toStdString() + "' '"
                                + mp3.getFullPathName().toStdString() + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
        mp3.loadFileAsData(encoded);
    folder.deleteRecursively();
    return encoded;
}
