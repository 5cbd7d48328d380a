/*
 * Plays a video's pictures on a component by a clock of its own. The decoding thread compares each
 * picture's time with the play position and gives due ones to Show, which stores an image under
 * pictureLock and requests a repaint on the message thread. No timer advances the position: it is
 * worked out from a base position and the ticks passed since.
 */
#include "platform/VideoSurface.h"

#include "platform/VideoPictureDecoder.h"

#include <algorithm>

// The decoding thread: one picture ahead of the clock, handed over when it is due.
class VideoSurface::Decoding : public juce::Thread
{
public:
    Decoding(VideoSurface& s, std::unique_ptr<juce::InputStream> in)
        : juce::Thread("video"), surface(s), stream(std::move(in)), decoder(*stream)
    {
    }
    // Stops the thread while the stream and decoder it uses still exist.
    ~Decoding() override { stopThread(2000); }

    bool IsOpen() const { return decoder.IsOpen(); }
    void Seek(double seconds)
    {
        // The target is stored before the flag, so a thread that sees the flag also finds the new
        // target.
        seekTo.store(seconds);
        seekPending.store(true);
        notify();
    }

    void run() override
    {
        VideoPicture next;
        bool held = false, ended = false;
        while (!threadShouldExit())
        {
            // Reads and clears the request in one step; a seek that arrives later stays pending
            // and cuts short the search below.
            if (seekPending.exchange(false))
            {
                const double target = seekTo.load();
                decoder.SeekTo(target);
                // The pictures between the key picture and the target are decoded but not shown.
                held = false;
                ended = false;
                // For a target of 5.0 reached from a key picture at 4.0, a picture at 4.96 is
                // dropped and one at 5.0 is kept. The extra millisecond allows for rounding in the
                // timestamps.
                while (!threadShouldExit() && !seekPending.load() && decoder.Next(next))
                    if (next.seconds + 0.001 >= target)
                    {
                        held = true;
                        break;
                    }
                if (held)
                {
                    // Shown without asking the clock, so a seek also changes the picture while
                    // playback is stopped.
                    surface.Show(next);
                    held = false;
                }
                continue;
            }
            if (!held && !ended)
            {
                held = decoder.Next(next);
                ended = !held;
            }
            if (!held)
            {
                // The thread stays alive at the end of the track, because a seek can start it
                // again.
                wait(50);
                continue;
            }
            // A picture 0.2 seconds ahead waits in steps of at most 50 ms, so a changed clock is
            // soon noticed. While stopped, the position stands still and the picture stays held.
            const double wait_s = next.seconds - surface.getPlayPosition();
            if (wait_s <= 0.0)
            {
                surface.Show(next);
                held = false;
            }
            else
                wait(std::clamp(int(wait_s * 1000.0), 1, 50));
        }
    }

private:
    VideoSurface& surface;
    std::unique_ptr<juce::InputStream> stream;
    VideoPictureDecoder decoder;
    std::atomic<double> seekTo { 0.0 };
    std::atomic<bool> seekPending { false };
};

VideoSurface::VideoSurface()
{
    setOpaque(true);
}

VideoSurface::~VideoSurface()
{
    // The thread ends first, since it could otherwise request another update after the cancel.
    Close();
    cancelPendingUpdate();
}

void VideoSurface::Close()
{
    // Done before the picture is cleared, or a last Show could bring the old one back, and outside
    // the lock, which Show needs to finish.
    decoding.reset();
    const juce::ScopedLock held(pictureLock);
    picture = {};
}

juce::Result VideoSurface::load(const juce::File& file)
{
    Close();
    playing = false;
    basePosition = 0.0;
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk())
        return juce::Result::fail("The file could not be opened");
    auto next = std::make_unique<Decoding>(*this, std::move(stream));
    if (!next->IsOpen())
        return juce::Result::fail("The file holds no picture this program can show");
    decoding = std::move(next);
    decoding->startThread();
    repaint();
    return juce::Result::ok();
}

bool VideoSurface::isVideoOpen() const
{
    return decoding != nullptr;
}

void VideoSurface::play()
{
    if (playing.load())
        return;
    // Set before playing, so the decoding thread does not count from the ticks of an earlier
    // start.
    baseTicks = juce::Time::getHighResolutionTicks();
    playing = true;
    if (decoding != nullptr)
        decoding->notify();
}

void VideoSurface::stop()
{
    // Taken while the clock still runs, so the time played is kept. A second stop changes nothing.
    basePosition = getPlayPosition();
    playing = false;
}

bool VideoSurface::isPlaying() const
{
    return playing.load();
}

void VideoSurface::setPlayPosition(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    seconds = std::max(0.0, seconds);
    basePosition = seconds;
    baseTicks = juce::Time::getHighResolutionTicks();
    if (decoding != nullptr)
        decoding->Seek(seconds);
}

double VideoSurface::getPlayPosition() const
{
    const double base = basePosition.load();
    if (!playing.load())
        return base;
    // A base of 12.0 and a start 3 seconds ago give 15.0. The result is not capped at the end of
    // the file.
    return base + juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - baseTicks.load());
}

void VideoSurface::setAudioVolume(float v)
{
    volume = v;
}

float VideoSurface::getAudioVolume() const
{
    return volume.load();
}

void VideoSurface::Show(const VideoPicture& shown)
{
    // A new image for each picture, so one that paint is still drawing is not overwritten.
    juce::Image image(juce::Image::ARGB, shown.width, shown.height, false, juce::SoftwareImageType());
    {
        juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
        // Copied row by row, because the image's rows may be padded beyond width times 4 bytes.
        for (int y = 0; y < shown.height; ++y)
            std::memcpy(bits.getLinePointer(y), shown.pixels.data() + size_t(y) * size_t(shown.width),
                        size_t(shown.width) * 4);
    }
    {
        const juce::ScopedLock held(pictureLock);
        picture = image;
    }
    triggerAsyncUpdate();
}

juce::Image VideoSurface::CurrentPicture() const
{
    const juce::ScopedLock held(pictureLock);
    return picture;
}

void VideoSurface::handleAsyncUpdate()
{
    repaint();
}

void VideoSurface::paint(juce::Graphics& g)
{
    // An opaque component must paint its whole area, including the bars beside a picture of
    // another shape.
    g.fillAll(juce::Colours::black);
    const juce::Image shown = CurrentPicture();
    if (shown.isValid())
        g.drawImage(shown, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}
