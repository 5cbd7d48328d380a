#pragma once
// What the media player tests share: a host whose play head the test sets and that keeps the
// progress bars a panel draws, WAV files written here whose every sample tells where it is, and
// one audio block through a module.

#include "DisplayTestHost.h"

#include "engine/PlayHeadInfo.h"
#include "modules/effects/MediaModule.h"
#include "support/UniqueTempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace media_tests
{
constexpr int kRate = 44100, kBlock = 128;

struct MediaHost : effect_tests::DisplayTestHost
{
    struct Bar
    {
        Bounds bounds;
        float meter;
    };
    MediaHost() { sampleRate = kRate; }
    // The progress bar: a sprite 0.025 of the panel high at 0.7.
    void DrawSprite(const Sprite& parent, Texture&, Bounds b, float, float meter) override
    {
        if (b.y == 0.7f && b.h == 0.025f)
            bars.push_back({ b, meter });
        sprites.push_back(parent);
    }
    void Log(const char* text, bool force) override
    {
        if (!force)
            unforcedLogs.push_back(text);
        effect_tests::DisplayTestHost::Log(text, force);
    }
    // A page's own API (the page deletes it).
    ModuleAPI* CreateChildAPI() override { return new effect_tests::DisplayTestHost(); }
    // The play head of the next block: playing at the tempo from the beat position.
    void At(double beats, int tempo = 120, bool playing = true)
    {
        playHead.beats = beats;
        playHead.tempo = tempo;
        playHead.playing = playing ? 1 : 0;
    }
    std::vector<Bar> bars;
    std::vector<std::string> unforcedLogs;
};

// Sample i of channel c of the test files: together the two channels tell i (up to 100 s).
inline float SourceSample(int c, long i)
{
    return c == 0 ? float((i % 4096) + 1) / 8192.0f : -float((i / 4096) + 1) / 8192.0f;
}

struct MediaFolder
{
    MediaFolder() { root.createDirectory(); }
    ~MediaFolder() { root.deleteRecursively(); }
    juce::File File(const juce::String& name) const { return root.getChildFile(name); }
    // A stereo 32-bit float WAV of SourceSample at the rate.
    juce::File Wav(const juce::String& name, double seconds, int rate = kRate) const
    {
        const juce::File f = File(name);
        const int n = int(seconds * rate + 0.5);
        juce::AudioBuffer<float> audio(2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                audio.setSample(c, i, SourceSample(c, i));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(new juce::FileOutputStream(f), rate, 2, 32, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer(audio, 0, n);
        return f;
    }
    juce::File root = UniqueTempFolder("strandel-media");
};

// One block of input (left 0.25, right -0.25) through the module at the host's play head.
inline StereoBlock Process(MediaModule& module, MediaHost& host, int count = kBlock)
{
    SignalBuffer buffer;
    StereoBlock* in = buffer.AsStereo();
    in->count = count;
    std::fill(in->left, in->left + kMaxSignalSamples, 0.25f);
    std::fill(in->right, in->right + kMaxSignalSamples, -0.25f);
    host.Commit(0);
    module.ProcessAudio(buffer, nullptr);
    return *buffer.AsStereo();
}

// Where in the file the block starts (-1: silent; -2: neither silent nor the file in order).
inline long FileOffset(const StereoBlock& out, int count = kBlock)
{
    bool silent = true;
    for (int k = 0; k < count; ++k)
        silent = silent && out.left[k] == 0.0f && out.right[k] == 0.0f;
    if (silent)
        return -1;
    const long start = (long(std::lround(-out.right[0] * 8192.0f)) - 1) * 4096 + long(std::lround(out.left[0] * 8192.0f)) - 1;
    for (int k = 0; k < count; ++k)
        if (out.left[k] != SourceSample(0, start + k) || out.right[k] != SourceSample(1, start + k))
            return -2;
    return start;
}
}
