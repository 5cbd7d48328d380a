#pragma once
// A host transport for processor tests: playing from sample 0 at 120 bpm until it is stopped; the
// test moves it on by the blocks it plays.
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

struct HostTransport : juce::AudioPlayHead
{
    explicit HostTransport(double sampleRate) : rate(sampleRate) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setIsPlaying(playing);
        info.setTimeInSamples(samples);
        info.setPpqPosition(double(samples) / rate * 2.0);
        return info;
    }
    double rate;
    int64_t samples = 0;
    bool playing = true;
};
