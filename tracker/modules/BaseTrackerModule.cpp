/*
 * Turns the rack's blocks into a voice frame for the slot and a few numbers for the panel.
 * ProcessAudio collects mono samples and hands each full hop to TrackHop, which runs the front end
 * first and the stage second, because the stage works from the spectra just computed. Level,
 * pitches and voice count go out through relaxed atomics and the note range comes in the same way,
 * so neither side waits for the other.
 */
#include "tracker/modules/BaseTrackerModule.h"

#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kCategory = 8;
constexpr int kDefaultRate = 44100;

// A NaN or an infinity gives 0, so even plus infinity ends at 0 and not at 1; std::clamp alone
// would let a NaN through.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
}

BaseTrackerModule::BaseTrackerModule(ModuleAPI& moduleApi, int lowest, int highest)
    : VoderirModule(moduleApi, kCategory), lowestNote(lowest), highestNote(highest)
{
    for (int i = 0; i < 8; ++i)
    {
        shownPitches[i].store(0.0f);
        shownLevels[i].store(0.0f);
    }
    helpTexture = api.CreateTexture(1);
    const float defaults[][2] = {
        { kUnused, 1.0f }, { kInputGain, Clamp01(api.GetInputGain()) }, { kGate, 0.0f }, { kNoiseFloor, 0.5f }
    };
    // The edit table only: the processing table is the audio side's, and the commit brings it the defaults.
    if (modulations != nullptr)
        for (const auto& d : defaults)
            modulations[int(d[0])].SetValue(d[1]);
    api.CommitModulations();

    // Built here, on the loading thread, for the engine's rate.
    int engineRate = 0, engineBlock = 0;
    api.GetSampleRate(engineRate, engineBlock);
    sampleRate = engineRate > 0 ? engineRate : kDefaultRate;
    dft = std::make_unique<DFTModule>(api, PanelTexturesOnly {});
    dft->SetSampleRate(sampleRate, kHop);
    instrumentCode = api.GetHostInfo().instrumentCode;
    hopLowest = lowest;
    hopHighest = highest;
    // The stage is handed the front end's raw pointer and the addresses of the hop range, so all
    // three must be in place before it is built.
    stage = std::make_shared<FinalTracker3Module>(api, dft.get(), &hopLowest, &hopHighest);
    stage->SetSampleRate(false, sampleRate, kHop);
    noSamples.count = kHop;
    api.SetParameterFlags(0, kUnused, 3);
}

BaseTrackerModule::~BaseTrackerModule() = default;

void BaseTrackerModule::SetSampleRate(bool flag, int rate, int blockSize)
{
    // Runs where nothing processes (the installing thread or the engine's prepare).
    if (rate > 0)
        sampleRate = rate;
    api.SetTrackingRange(kTrackingLow, kTrackingHigh);
    if (dft->SampleRate() != double(sampleRate) || !dft->IsPrepared())
        dft->SetSampleRate(sampleRate, kHop);
    stage->SetSampleRate(flag, sampleRate, blockSize);
    // A partly gathered hop is dropped, so no hop mixes samples from before and after a prepare.
    waiting = 0;
}

void BaseTrackerModule::SetRange(int lowest, int highest) noexcept
{
    lowestNote.store(lowest, std::memory_order_relaxed);
    highestNote.store(highest, std::memory_order_relaxed);
}

const VoderirFrame* BaseTrackerModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    const int count = std::clamp(int(audio.count), 0, kMaxSignalSamples);
    // The knob's 0..1 becomes 0..20 dB, so 0.5 asks for 10 dB; without a processing table the gain
    // is 0 dB.
    const float gain = DBToGain(Clamp01(processModulations != nullptr ? float(processModulations[kInputGain].Value()) : 0.0f)
                                    * 20.0f,
                                -100.0f);
    if (audio.payload != nullptr)
    {
        audio.ApplyGain(gain);
        audio.SumToMono(blockMono);
    }
    else
        std::fill(blockMono, blockMono + count, 0.0f);
    // One NaN would spoil the sum of squares of the whole hop, so non-finite samples enter as 0.
    for (int i = 0; i < count; ++i)
        pending[waiting + i] = std::isfinite(blockMono[i]) ? blockMono[i] : 0.0f;
    waiting += count;
    // With 200 samples waiting and a block of 128, 328 are held: the first 256 are tracked and the
    // other 72 move to the front.
    if (waiting >= kHop)
    {
        TrackHop(frame);
        waiting -= kHop;
        std::memmove(pending, pending + kHop, size_t(waiting) * sizeof(float));
    }
    return lastFrame;
}

void BaseTrackerModule::TrackHop(const VoderirFrame*)
{
    double sum = 0.0;
    for (int i = 0; i < kHop; ++i)
        sum += double(pending[i]) * double(pending[i]);
    inputLevel.store(float(std::sqrt(sum / kHop)), std::memory_order_relaxed);

    const float floor = processModulations != nullptr ? Clamp01(float(processModulations[kNoiseFloor].Value())) : 0.5f;
    // The knob spans -90 to -70 dB, 0.5 being -80, and is set before the front end runs so that it
    // counts for this hop.
    dft->floorDB = double(floor) * 20.0 - 90.0;
    dft->ProcessAudio(pending, kHop);
    hopLowest = lowestNote.load(std::memory_order_relaxed);
    hopHighest = highestNote.load(std::memory_order_relaxed);
    lastFrame = stage->ProcessAudio(noSamples, nullptr);

    const int count = lastFrame != nullptr ? lastFrame->voices.LiveCount() : 0;
    const int shown = std::min(count, 6);
    for (int i = 0; i < shown; ++i)
    {
        const auto& v = lastFrame->voices.voices[i];
        shownPitches[i].store(v.Pitch(), std::memory_order_relaxed);
        shownLevels[i].store(std::max(v.Level(), 1.0f), std::memory_order_relaxed);
    }
    shownCount.store(shown, std::memory_order_relaxed);
}
