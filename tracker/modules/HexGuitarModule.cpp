/*
 * Queues each string's samples until 256 are waiting, tracks that hop on all six strings and
 * merges the results. ProcessAudio sorts the stereo pairs into string lanes; TrackHop runs each
 * front end before its stage, then the merge and Show, which copies the voices into atomics for
 * the panel. Until the next hop is due, ProcessAudio returns the last merged frame again, so
 * outputFrame, merge and the waiting samples are shared state that SetSampleRate resets together.
 */
#include "tracker/modules/HexGuitarModule.h"

#include "modules/framework/ModuleAPI.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kCategory = 8;
constexpr int kDefaultRate = 44100;

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }
}

HexGuitarModule::HexGuitarModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, kCategory)
{
    for (int i = 0; i < 8; ++i)
    {
        shownAges[i].store(0);
        shownPitches[i].store(0.0f);
        shownLevels[i].store(0.0f);
    }
    noInputTexture = api.CreateButton(kNoInputText, nullptr);
    // The edit table only: the processing table is the audio side's, and the commit brings it the default.
    if (modulations != nullptr)
        modulations[kInputGain].SetValue(0.5f);
    api.CommitModulations();

    // Built here, on the loading thread, for the engine's rate.
    int engineRate = 0, engineBlock = 0;
    api.GetSampleRate(engineRate, engineBlock);
    sampleRate = engineRate > 0 ? engineRate : kDefaultRate;
    for (int s = 0; s < kStrings; ++s)
    {
        frontEnds[s] = std::make_unique<DFTModule>(api, PanelTexturesOnly {});
        frontEnds[s]->SetSampleRate(sampleRate, kHop);
        // The front end has to exist first, since its stage is given a raw pointer to it.
        stages[s] = std::make_unique<FinalTracker2Module>(api, frontEnds[s].get(), &lowestNote, &highestNote);
        stages[s]->SetSampleRate(false, sampleRate, kHop);
    }
}

// Members are destroyed in reverse order of declaration, so the stages go before the front ends
// they were given.
HexGuitarModule::~HexGuitarModule() = default;

void HexGuitarModule::SetSampleRate(bool, int rate, int)
{
    // Runs where nothing processes (the installing thread or the engine's prepare).
    if (rate > 0)
        sampleRate = rate;
    api.SetTrackingRange(kLowestNote, kHighestNote);
    for (int s = 0; s < kStrings; ++s)
    {
        if (frontEnds[s]->SampleRate() != double(sampleRate) || !frontEnds[s]->IsPrepared())
            frontEnds[s]->SetSampleRate(sampleRate, kHop);
        stages[s]->Restart(sampleRate);
    }
    // The fresh stages carry new ids: every voice ends with the next block.
    outputFrame.voices.Clear();
    merge.Clear();
    waiting = 0;
    Show();
}

int HexGuitarModule::StringOfVoice(int index) const noexcept
{
    return index >= 0 && index < VoderirFrame::maxVoices ? merge.voiceString[index] : -1;
}

const VoderirFrame* HexGuitarModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame*)
{
    // Checked before any state changes: with at most 255 samples waiting, 256 more still fit in a
    // lane's 512.
    if (audio.count > kHop)
        return nullptr;
    hexInput.store(false, std::memory_order_relaxed);
    if (audio.kind != Lanes || audio.payload == nullptr)
    {
        // The partial hop is dropped, so samples from before the gap are not joined to later ones.
        waiting = 0;
        return nullptr;
    }
    hexInput.store(true, std::memory_order_relaxed);
    outputFrame.durationInMs = float(double(kHop) / double(sampleRate) * 1000.0);

    const LaneBlock* block = audio.AsLanes();
    const int count = std::clamp(int(audio.count), 0, kHop);
    for (int s = 0; s < kStrings; ++s)
    {
        // Strings 0 and 1 are left and right of pair 0; string 5 is the right of pair 2.
        const StereoBlock& pair = block->blocks[s / 2];
        const float* lane = s % 2 == 0 ? pair.left : pair.right;
        for (int i = 0; i < count; ++i)
            lanes[s][waiting + i] = FiniteOrZero(lane[i]);
    }
    waiting += count;
    if (waiting >= kHop)
    {
        TrackHop();
        waiting -= kHop;
        // With 200 waiting and 100 new, 300 are queued: one hop is tracked and the last 44 move to
        // the front.
        for (auto& lane : lanes)
            std::memmove(lane, lane + kHop, size_t(waiting) * sizeof(float));
    }
    return &outputFrame;
}

void HexGuitarModule::TrackHop()
{
    const VoderirFrame* results[kStrings] = {};
    for (int s = 0; s < kStrings; ++s)
    {
        frontEnds[s]->floorDB = kFloorDB;
        frontEnds[s]->ProcessAudio(lanes[s], kHop);
        results[s] = stages[s]->ProcessAudio(noSamples, &stageFrame);
    }
    merge.Merge(results, outputFrame, outputFrame.durationInMs);
    Show();
}

void HexGuitarModule::Show()
{
    const auto& out = outputFrame.voices;
    const int count = out.LiveCount();
    // Slots past the count keep their old values, so a reader must stop at shownCount.
    for (int i = 0; i < std::min(count, 8); ++i)
    {
        shownPitches[i].store(out.voices[i].Pitch(), std::memory_order_relaxed);
        shownLevels[i].store(std::max(out.voices[i].Level(), 1.0f), std::memory_order_relaxed);
    }
    shownCount.store(count, std::memory_order_relaxed);
}
