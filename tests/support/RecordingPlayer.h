#pragma once
#include "engine/VoderirActor.h"
#include "engine/SignalBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A stand-in rack for tests: records what each block step receives and copies the mono input
// to both output channels, so buffering and latency can be observed end to end.
class RecordingPlayer : public VoderirActor
{
public:
    struct Call
    {
        int frameIndex, sampleRate, programNumber, regionPitch, signalKind, signalCount;
        int64_t filePosition, fileLength;
        ControllerPairs controllers;
        juce::AudioPlayHead* playHead;
        float firstSample;
    };

    int ProcessBlock(const FrameArguments& a) override
    {
        const int kind = a.signal->kind;
        float mono[kMaxSignalSamples] = {};
        a.signal->SumToMono(mono);
        if (passThrough)
            for (int i = 0; i < a.output->count; ++i)
                a.output->left[i] = a.output->right[i] = mono[i];
        calls.push_back({ a.frameIndex, a.sampleRate, a.programNumber, a.regionPitch, kind, a.signal->count,
                          a.filePosition, a.fileLength, *a.controllers, a.playHead, mono[0] });
        if (kind == Lanes)
            lanes = *a.signal->AsLanes();
        return 1;
    }

    void Prepare(int rate, int block) override { prepared.push_back({ rate, block }); }
    void Release() override { ++releases; }

    bool passThrough = true;
    std::vector<Call> calls;
    std::vector<std::pair<int, int>> prepared;
    int releases = 0;
    LaneBlock lanes {};
};
