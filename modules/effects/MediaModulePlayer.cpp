/*
 * Decodes a file once, in the constructor, into a stereo buffer from which the audio thread then
 * copies blocks. Buffer, length and tempos stay unchanged afterwards, so they are read without a
 * lock. Render and Rewind move the cursor and publish the place in position, which SyncVideo reads
 * on the message thread to steer the picture. Failures are not thrown: the player is left empty,
 * or incomplete after a cancel, and OpenFile publishes only complete ones.
 */
#include "modules/effects/MediaModulePlayer.h"

#include "engine/PlayHeadInfo.h"
#include "engine/SignalBlocks.h"
#include "modules/effects/MediaVideoWindow.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/VideoSurface.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace media_module_player
{
constexpr int kDecodeBlock = 4096;
// Seconds. The lead is smaller than the allowed drift, so a picture just placed 0.1 ahead does not
// cause another seek.
constexpr double kSeekLead = 0.1, kLargestDrift = 0.2;
}

// Each early return leaves length 0 and complete true, so an unreadable file still replaces the
// current player, with silence.
MediaModule::Player::Player(ModuleAPI& api, const juce::File& f, double rate, juce::AudioFormat& format,
                            const MediaFileOpener::Cancelled& cancelled)
    : file(f), sampleRate(rate)
{
    // A folder opens as a stream that never ends for some readers (JUCE's FLAC one waits forever).
    if (!file.existsAsFile() || sampleRate < 1.0)
        return;
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk())
        return;
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(stream.get(), true));
    // Has to follow createReaderFor directly: keeping the pointer as well would delete the stream
    // twice.
    stream.release(); // the reader owns it, or the format has deleted it
    if (reader == nullptr || reader->sampleRate < 1.0 || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        return;
    // Ownership of the reader passes to Decode, so it must not be used after this line.
    Decode(reader.release(), cancelled);
    if (shortened)
        api.Log("Playing the first 15 minutes of " + file.getFileName().toStdString(), true);
    tempos = FindTempos(length);
}

MediaModule::Player::~Player()
{
    if (window == nullptr)
        return;
    // Cuts the window's pointer back to this player first, since the window may outlive it until
    // the message thread deletes it.
    window->Detach();
    if (juce::MessageManager::existsAndIsCurrentThread())
        window.reset();
    else
    {
        // A window belongs to the message thread; without one it cannot be shown either.
        VideoWindow* orphan = window.release();
        juce::MessageManager::callAsync([orphan] { delete orphan; });
    }
}

void MediaModule::Player::Decode(juce::AudioFormatReader* reader, const MediaFileOpener::Cancelled& cancelled)
{
    using namespace media_module_player;
    const double readerRate = reader->sampleRate;
    const double fileSeconds = double(reader->lengthInSamples) / readerRate;
    shortened = fileSeconds > kLongestSeconds;
    length = std::min(fileSeconds, kLongestSeconds);
    // Rounded to the nearest sample: 2.5 s at 48000 Hz gives 120000. The 15 minute cap gives
    // 43200000 per channel at that rate, which fits the int that setSize takes.
    sampleCount = int64_t(std::floor(length * sampleRate + 0.5));
    samples.setSize(2, int(sampleCount));
    samples.clear();

    // The transport's own resampling from the file's rate to the host's.
    juce::AudioFormatReaderSource source(reader, true);
    juce::AudioTransportSource transport;
    transport.prepareToPlay(kDecodeBlock, sampleRate);
    // No read-ahead and no thread: each getNextAudioBlock call below reads the file itself, so the
    // loop can run faster than real time without gaps.
    transport.setSource(&source, 0, nullptr, readerRate, 2);
    transport.setPosition(0.0);
    transport.start();
    for (int64_t done = 0; done < sampleCount; done += kDecodeBlock)
    {
        // Asked once per 4096 output samples, which bounds how long a newer file waits for this
        // decode to give up.
        if (cancelled && cancelled())
        {
            complete = false;
            break;
        }
        // The last block is cut to what remains, so nothing is written past the buffer.
        const int n = int(std::min<int64_t>(kDecodeBlock, sampleCount - done));
        transport.getNextAudioBlock(juce::AudioSourceChannelInfo(&samples, int(done), n));
    }
    transport.stop();
    transport.setSource(nullptr);
}

std::vector<int> MediaModule::Player::FindTempos(double seconds)
{
    std::vector<int> found;
    // Goes upwards and stops at five, so the slowest fitting tempos are kept. A loop of 8 s gives
    // 60, 75, 90, 105 and 120, that is 8, 10, 12, 14 and 16 beats.
    for (int t = kLowestTempo; t <= kHighestTempo && int(found.size()) < kMostTempos; ++t)
    {
        const double beats = seconds * t / 60.0;
        // The tolerance of 0.01 beat admits files whose length is a few samples off.
        if (seconds > 0.0 && std::abs(beats - std::round(beats)) < 0.01)
            found.push_back(t);
    }
    return found;
}

bool MediaModule::Player::IsVideoFile(const juce::File& f)
{
    const juce::String extension = f.getFileExtension().toLowerCase();
    return extension == ".mp4" || extension == ".m4v" || extension == ".avi" || extension == ".mov";
}

void MediaModule::Player::Render(StereoBlock& block, int n, const PlayHeadInfo& playHead) noexcept
{
    n = std::clamp(n, 0, kMaxSignalSamples);
    if (!running)
    {
        // The distance to the nearest beat; only its first half starts the file (NaN starts nothing).
        const double b = playHead.beats;
        // Lies from -0.5 up to, but not including, 0.5: beat 4.1 gives 0.1 and starts, beat 3.9
        // gives -0.1 and waits.
        const double f = b - std::floor(b + 0.5);
        if (f >= 0.0)
        {
            // Skips what should already have sounded since the beat: 0.1 beat at tempo 120 is 0.05
            // s, so at 48000 Hz the cursor starts at 2400. A tempo below 1 starts at 0, which
            // avoids a division by zero.
            const double offset = playHead.tempo >= 1 ? f * 60.0 / double(playHead.tempo) : 0.0;
            cursor = int64_t(std::floor(sampleRate * offset + 0.5));
            position.store(cursor, std::memory_order_relaxed);
            running = true;
        }
    }
    if (running)
    {
        // The cursor can start beyond the end of a very short file; the limit at 0 then makes the
        // block silent.
        const int64_t left = std::max<int64_t>(0, sampleCount - cursor);
        const int copied = int(std::min<int64_t>(n, left));
        if (copied > 0)
        {
            std::copy_n(samples.getReadPointer(0, int(cursor)), copied, block.left);
            std::copy_n(samples.getReadPointer(1, int(cursor)), copied, block.right);
        }
        std::fill(block.left + copied, block.left + n, 0.0f);
        std::fill(block.right + copied, block.right + n, 0.0f);
        cursor += n;
        if (cursor >= sampleCount)
            running = false; // the end: the next beat starts it again
    }
    // Counts on while waiting for a beat, so it can pass sampleCount. Load and store may be
    // separate steps because only the audio thread writes it.
    position.store(position.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

void MediaModule::Player::Rewind() noexcept
{
    running = false;
    cursor = 0;
    position.store(0, std::memory_order_relaxed);
}

void MediaModule::Player::SyncVideo(ModuleAPI& api, const SurfaceMaker& surfaces)
{
    using namespace media_module_player;
    const double seconds = double(GetPosition()) / sampleRate;
    if (videoPending && window == nullptr && IsVideoFile(file))
    {
        // Cleared before the window is made and not set again, so a closed window stays closed.
        videoPending = false;
        std::unique_ptr<VideoSurface> surface = surfaces ? surfaces() : std::make_unique<VideoSurface>();
        window = std::make_unique<VideoWindow>(*this, file, std::move(surface));
        window->Surface().setPlayPosition(double(float(seconds) + float(kSeekLead)));
        window->Surface().play();
    }
    if (window != nullptr)
    {
        // Negative when the picture is late: picture 9.7 against audio 10.0 gives -0.3, and the
        // picture is moved to 10.1.
        const double drift = window->Surface().getPlayPosition() - seconds;
        if (std::abs(drift) > kLargestDrift)
        {
            window->Surface().setPlayPosition(double(float(seconds) + float(kSeekLead)));
            window->Surface().play();
            api.Log("Video synced", false);
        }
    }
}

void MediaModule::Player::DetachVideo()
{
    // Called from the window's own close handler, so deleting the window here would destroy it
    // while its code still runs.
    static_cast<void>(window.release()); // the window deletes itself
}
