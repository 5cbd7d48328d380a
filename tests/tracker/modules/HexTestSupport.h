#pragma once
// The hexaphonic tracker on a real module canvas over a recording host API, and helpers that
// render plucks per string lane and feed them as string-lane frames.
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/SecretModuleAPI.h"
#include "support/PluckedStrings.h"
#include "tracker/modules/HexGuitarModule.h"
#include "ui/TestPages.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

constexpr int kOpenStrings[HexGuitarModule::kStrings] = { 40, 45, 50, 55, 59, 64 };

class HexHostAPI : public FakeModuleAPI
{
public:
    ModuleAPI* CreateChildAPI() override { return new SecretModuleAPI(*this, 0); }
    void GetSampleRate(int& r, int& b) override
    {
        r = rate;
        b = 128;
    }
    void SetTrackingRange(int low, int high) override
    {
        trackingLow = low;
        trackingHigh = high;
    }
    int rate = 0;
    int trackingLow = 0, trackingHigh = 0;
};

// A page stack that records which page kinds the panel asked for.
class RecordingPageStack : public TestRenderLoop
{
public:
    using TestRenderLoop::TestRenderLoop;
    View* OpenViewOfKind(int kind, int value) override
    {
        requests.push_back({ kind, value });
        return nullptr;
    }
    std::vector<std::array<int, 2>> requests;
};

struct HexRig
{
    explicit HexRig(int engineRate = 0)
    {
        host.rate = engineRate;
        canvas = std::make_unique<SecretModuleAPI>(host, kSlot);
        module = std::make_unique<HexGuitarModule>(*canvas);
    }
    static constexpr int kSlot = 1;
    HexHostAPI host;
    std::unique_ptr<SecretModuleAPI> canvas;
    std::unique_ptr<HexGuitarModule> module;
};

using LaneAudio = std::array<std::vector<float>, HexGuitarModule::kStrings>;

// Plucks per string lane: lane s plays its plucks, the others keep a quiet noise floor.
inline LaneAudio RenderLanes(const std::array<std::vector<Pluck>, HexGuitarModule::kStrings>& plucks, int rate,
                             double seconds)
{
    LaneAudio lanes;
    for (int s = 0; s < HexGuitarModule::kStrings; ++s)
        lanes[s] = RenderPlucks(plucks[s], rate, seconds, -80.0, unsigned(s + 1));
    return lanes;
}

// Writes samples [start, start + count) of every lane into a string-lane buffer.
inline void FillLanes(SignalBuffer& buffer, const LaneAudio& audio, size_t start, int count)
{
    LaneBlock* lanes = buffer.AsLanes();
    buffer.count = count;
    lanes->count = count;
    for (int s = 0; s < 8; ++s)
    {
        StereoBlock& pair = lanes->blocks[s / 2];
        pair.count = count;
        float* lane = s % 2 == 0 ? pair.left : pair.right;
        for (int i = 0; i < count; ++i)
            lane[i] = s < HexGuitarModule::kStrings && start + size_t(i) < audio[size_t(s)].size()
                          ? audio[size_t(s)][start + size_t(i)]
                          : 0.0f;
    }
}

// Feeds the lanes in frames of blockSize; onFrame gets the returned frame and the seconds fed.
inline void FeedLanes(HexGuitarModule& module, const LaneAudio& audio, int blockSize, int rate,
                      const std::function<void(const VoderirFrame*, double)>& onFrame = {})
{
    SignalBuffer buffer(256);
    const size_t total = audio[0].size();
    for (size_t start = 0; start + size_t(blockSize) <= total; start += size_t(blockSize))
    {
        FillLanes(buffer, audio, start, blockSize);
        const VoderirFrame* frame = module.ProcessAudio(buffer, nullptr);
        if (onFrame)
            onFrame(frame, double(start + size_t(blockSize)) / rate);
    }
    buffer.Clear();
}

inline std::vector<int> NotesOf(const VoderirFrame* frame)
{
    std::vector<int> notes;
    if (frame != nullptr)
        for (int i = 0; i < frame->voices.LiveCount(); ++i)
            notes.push_back(frame->voices.voices[i].note);
    std::sort(notes.begin(), notes.end());
    return notes;
}
