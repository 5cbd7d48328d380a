// The live track's audio-thread step, as a share of the real-time duration of a 128-sample frame
// at 44100 Hz: recording 16 voices that begin and end now and then (frames made beforehand), and playing back a take of
// 20,000 notes with 16 sounding at a time.
#include "bench/RealTimeFraction.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/looper/livetrack/LiveTrack.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double kLiveTrackFrameSeconds = 128.0 / 44100.0;
constexpr float kLiveTrackFrameMs = float(kLiveTrackFrameSeconds * 1000.0);

// Sixteen voices; each is replaced by a new one every 40 to 55 frames.
void StepLiveTrackVoices(VoderirFrame& frame, int block)
{
    VoderirFrame::VoiceVector next;
    for (int v = 0; v < VoderirFrame::maxVoices; ++v)
    {
        const int id = 1000 + v * 100000 + block / (40 + v);
        const VoderirFrame::Voice* before = frame.voices.FindVoice(id);
        VoderirFrame::Voice voice = before != nullptr ? *before : VoderirFrame::Voice(id, 40 + 2 * v, 60.0f, float(40 + 2 * v), false, 0);
        if (before != nullptr)
            voice.Update(float(voice.note), 55.0f, 0.4f, kLiveTrackFrameMs);
        next.AddVoice(voice);
    }
    frame.voices = next;
}
} // namespace

static void LiveTrackRecordingSixteenVoices(benchmark::State& state)
{
    LiveTrack track;
    {
        const juce::ScopedLock control(track.GetControlLock());
        track.SetTempo(100);
        track.StartRecording();
        track.Seek(0);
    }
    // The frames are made beforehand, so only the track's step is measured.
    constexpr int kFrames = 1024;
    std::vector<VoderirFrame> frames(kFrames);
    VoderirFrame made;
    for (int b = 0; b < kFrames; ++b)
    {
        StepLiveTrackVoices(made, b);
        frames[size_t(b)].voices = made.voices;
        frames[size_t(b)].durationInMs = kLiveTrackFrameMs;
    }
    int block = 0;
    MeasureRealTimeShare(state, kLiveTrackFrameSeconds, [&] {
        track.Update(frames[size_t(block++ % kFrames)]);
        if (block % 4096 == 0)
            track.DrainNotes(); // as the track's thread would, so the queue never stays full
    });
}
BENCHMARK(LiveTrackRecordingSixteenVoices);

static void LiveTrackPlayingSixteenVoices(benchmark::State& state)
{
    LiveTrack track;
    constexpr int kNotes = 20000;
    {
        const juce::ScopedLock sl(track.GetLock());
        // Sixteen notes begin every 16 frames and sound for 16 frames.
        for (int i = 0; i < kNotes; ++i)
        {
            LiveTrackNote n;
            n.onset = n.gridTime = int32_t(float(i / 16) * 16.0f * kLiveTrackFrameMs);
            n.note = 40 + i % 16 * 2;
            n.level = 60;
            n.length = 15;
            track.InsertNote(n);
        }
    }
    const double takeMs = double(kNotes / 16) * 16.0 * double(kLiveTrackFrameMs);
    VoderirFrame frame;
    frame.durationInMs = kLiveTrackFrameMs;
    MeasureRealTimeShare(state, kLiveTrackFrameSeconds, [&] {
        if (track.GetPosition() >= takeMs || !track.IsRunning())
        {
            const juce::ScopedLock control(track.GetControlLock());
            track.Seek(0);
            track.Play();
        }
        frame.voices.Clear();
        track.Update(frame);
        benchmark::DoNotOptimize(frame.voices.numVoices);
    });
}
BENCHMARK(LiveTrackPlayingSixteenVoices);
