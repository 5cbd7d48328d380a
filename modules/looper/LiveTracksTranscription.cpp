// An audio file named by a stored looper becomes a loop: each 256-sample block of its first
// channel runs through a private note tracker and is recorded as one step, as live input is.
#include "modules/looper/LiveTracksTranscription.h"

#include "app/ByteBuffer.h"
#include "engine/PlayHeadInfo.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/looper/LiveTracksModule.h"
#include "modules/looper/TranscriptionModuleAPI.h"
#include "tracker/modules/BaseTrackerModule.h"

#include <atomic>
#include <cstring>

namespace LiveTracks
{
namespace
{
constexpr int kBlockSamples = 256;
constexpr int kMaxBlocks = 8000;
constexpr float kBlockMs = 5.8049887f; // 256 samples at 44100 Hz

std::unique_ptr<VoderirModule> MakeViolinTracker(ModuleAPI& api)
{
    return std::make_unique<Fiorel1Module>(api);
}

std::atomic<TranscriptionTrackerFactory> trackerFactory { &MakeViolinTracker };
} // namespace

std::unique_ptr<VoderirModule> MakeTranscriptionTracker(ModuleAPI& api)
{
    return trackerFactory.load()(api);
}

TranscriptionTrackerFactory SetTranscriptionTrackerFactory(TranscriptionTrackerFactory factory)
{
    return trackerFactory.exchange(factory != nullptr ? factory : &MakeViolinTracker);
}

void LiveTracksModule::LoadAudioFile(const std::string& path)
{
    busy.store(true, std::memory_order_release);
    std::string error;
    ByteBuffer decoded;
    LoadDataFile(error, path.c_str(), &decoded);
    if (error.empty())
    {
        // The tracker's rows, flags, commits and textures stay on an API of its own.
        auto trackerApi = std::make_unique<TranscriptionModuleAPI>(api);
        std::unique_ptr<VoderirModule> tracker = MakeTranscriptionTracker(*trackerApi);
        tracker->SetSampleRate(false, int(sampleRate), kBlockSamples);
        SignalBuffer signal(kBlockSamples);
        auto frame = std::make_unique<VoderirFrame>();
        frame->durationInMs = kBlockMs;
        const int64_t available = int64_t(decoded.GetLength()) / (kBlockSamples * int64_t(sizeof(float)));
        const int blocks = int(available < kMaxBlocks ? available : kMaxBlocks);
        for (int i = 0; i < blocks; ++i)
        {
            MonoBlock* mono = signal.AsMono();
            mono->count = kBlockSamples;
            std::memcpy(mono->samples, decoded.GetData() + size_t(i) * kBlockSamples * sizeof(float),
                        kBlockSamples * sizeof(float));
            signal.count = kBlockSamples;
            RecordFrame(tracker->ProcessAudio(signal, frame.get()), true, i);
        }
        SetLoopLength(blocks);
        recordedRate.store(44100);
        recordedBpm.store(double(api.GetPlayHead().tempo));
        tracker.reset();
        signal.Clear();
    }
    ResetControls();
    busy.store(false, std::memory_order_release);
}
} // namespace LiveTracks
