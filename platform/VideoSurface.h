#pragma once
// A component that shows the pictures of a video file in time, with the operations of JUCE's
// video component (which JUCE 7 does not build on Linux): load, play, stop, setPlayPosition,
// getPlayPosition, setAudioVolume. Its own thread decodes the pictures (VideoPictureDecoder) and
// keeps the one that is due by the surface's play clock; paint draws it, fitted and centred. The
// surface makes no sound: the volume is only kept.

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class VideoPictureDecoder;
struct VideoPicture;

class VideoSurface : public juce::Component, private juce::AsyncUpdater
{
public:
    VideoSurface();
    ~VideoSurface() override;

    // Message thread. Fails (and shows nothing) when the file has no picture track libav reads.
    virtual juce::Result load(const juce::File& file);
    virtual void play();
    virtual void stop();
    virtual bool isPlaying() const;
    // Seconds from the start of the file.
    virtual void setPlayPosition(double seconds);
    virtual double getPlayPosition() const;
    virtual void setAudioVolume(float volume);
    virtual float getAudioVolume() const;
    bool isVideoOpen() const;

    void paint(juce::Graphics& g) override;

    // The picture on show (tests, screenshots); invalid before the first is due.
    juce::Image CurrentPicture() const;

private:
    class Decoding;

    void handleAsyncUpdate() override;
    void Close();
    void Show(const VideoPicture& picture);

    std::unique_ptr<Decoding> decoding;
    juce::CriticalSection pictureLock; // the decoding thread and paint
    juce::Image picture;
    // The play clock: position at the last start, seek or stop, and the ticks of that moment.
    std::atomic<double> basePosition { 0.0 };
    std::atomic<juce::int64> baseTicks { 0 };
    std::atomic<bool> playing { false };
    std::atomic<float> volume { 1.0f };
};
