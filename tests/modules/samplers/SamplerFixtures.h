#pragma once
// Files the sampler tests write as they run: CAF sample files through libsndfile, and a fresh
// folder to hold them.

#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

struct ScratchFolder
{
    juce::File folder = UniqueTempFolder("strandel-samplers");
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    std::string Path(const std::string& name) const { return folder.getChildFile(name).getFullPathName().toStdString(); }
};

// Channels of equal length, written interleaved in the given sound file format (container | subtype).
inline void WriteSoundFile(const std::string& path, const std::vector<std::vector<float>>& channels, int rate, int format)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = (int) channels.size();
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const size_t frames = channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), (sf_count_t) frames), (sf_count_t) frames);
    sf_close(file);
}

// Channels of equal length, written interleaved; subtype such as SF_FORMAT_PCM_16 or SF_FORMAT_FLOAT.
inline void WriteCaf(const std::string& path, const std::vector<std::vector<float>>& channels, int rate, int subtype)
{
    WriteSoundFile(path, channels, rate, SF_FORMAT_CAF | subtype);
}

inline std::vector<float> Tone(double hz, double rate, size_t frames, double amplitude = 0.5)
{
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = (float) (amplitude * std::sin(2.0 * M_PI * hz * (double) i / rate));
    return out;
}

inline void WriteText(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(juce::File(path).replaceWithData(text.data(), text.size()));
}
