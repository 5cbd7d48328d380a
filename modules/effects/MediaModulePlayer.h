#pragma once
// One opened file of a media module: its audio decoded whole at the host rate (the transport's
// resampling, done once when the file is opened), the tempos at which it lasts a whole number of
// beats, its place in the transport and, for video files, the window with its picture.

#include "modules/effects/MediaModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ModuleAPI;
struct PlayHeadInfo;
struct StereoBlock;

class MediaModule::Player
{
public:
    static constexpr int kMostTempos = 5, kLowestTempo = 60, kHighestTempo = 199;

    // Decodes the file through the format (on the calling thread); a file the format cannot read
    // gives a silent player of length 0. cancelled is asked between blocks of the decode: when it
    // answers true the player is left unfinished (IsComplete false).
    Player(ModuleAPI& api, const juce::File& file, double sampleRate, juce::AudioFormat& format,
           const MediaFileOpener::Cancelled& cancelled);
    ~Player();

    // Audio thread: the block from sample 0 for n samples (n at most 256), started on a beat.
    void Render(StereoBlock& block, int n, const PlayHeadInfo& playHead) noexcept;
    // Audio thread: back to the start; the file starts again on the next beat.
    void Rewind() noexcept;
    // Message thread: opens the video window once (its picture on a surface the maker makes, or
    // on a VideoSurface), and pulls the picture back when it drifts.
    void SyncVideo(ModuleAPI& api, const SurfaceMaker& surfaces);
    // Message thread: the window has been closed; it is not opened again.
    void DetachVideo();

    const juce::File& GetFile() const { return file; }
    double GetSampleRate() const { return sampleRate; }
    double GetLength() const { return length; }
    bool IsComplete() const { return complete; }
    bool WasShortened() const { return shortened; }
    const std::vector<int>& GetTempos() const { return tempos; }
    int64_t GetPosition() const { return position.load(std::memory_order_relaxed); }
    VideoWindow* GetVideoWindow() const { return window.get(); }
    // The decoded audio (tests and the benchmark).
    const juce::AudioBuffer<float>& GetSamples() const { return samples; }

    static bool IsVideoFile(const juce::File& file);
    static std::vector<int> FindTempos(double seconds);

private:
    void Decode(juce::AudioFormatReader* reader, const MediaFileOpener::Cancelled& cancelled);

    const juce::File file;
    const double sampleRate;
    bool videoPending = true;
    double length = 0.0;
    bool complete = true, shortened = false;
    std::vector<int> tempos;
    juce::AudioBuffer<float> samples;
    int64_t sampleCount = 0;
    // Audio thread only: whether the file is running, and where.
    bool running = false;
    int64_t cursor = 0;
    // Samples counted since the last start or rewind.
    std::atomic<int64_t> position { 0 };
    std::unique_ptr<VideoWindow> window;
};
