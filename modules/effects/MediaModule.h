#pragma once
// The base of the backing-track and loop players: a file decoded whole into memory at the host
// rate on the module's worker thread, played in time with the engine's transport (it starts on a
// beat and starts again on the next beat when it ends), a progress bar that flashes on the beats
// and, for video files, a window with the picture kept in step with the audio.
//
// While switched on the module replaces its chain's audio with the file's stereo audio (silence
// while the transport stands still); switched off, the chain's audio passes unchanged.

#include "engine/AudioHandOver.h"
#include "modules/effects/MediaAudioFormat.h"
#include "modules/effects/MediaFileOpener.h"
#include "modules/framework/VoderirModule.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VideoSurface;
class VoderirEngine;

class MediaModule : public VoderirModule, public juce::Timer
{
public:
    static constexpr int kCategory = 2, kEnable = 0;
    static constexpr double kLongestSeconds = 15.0 * 60.0; // of a file's audio, held in memory

    class Player;
    class VideoWindow;
    // What a video window shows its pictures on (tests hand in their own).
    using SurfaceMaker = std::function<std::unique_ptr<VideoSurface>()>;

    MediaModule(ModuleAPI& api, VoderirEngine* engine);
    ~MediaModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Load(const LoadData& data) override;
    bool IsSwitchedOff() override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    virtual void SetFolder(const std::string& path) = 0;

    void timerCallback() override;

    // Replaces the player with one for the file, decoded on the worker thread; the current one
    // plays until the new one is complete. Nothing happens while the host rate is unknown. The
    // ticket is for WaitForOpen (0: nothing was queued).
    uint64_t OpenFile(const juce::File& file);
    void WaitForOpen(uint64_t ticket);

    // Any thread: a reference of the caller's own to the current player (null: none yet).
    std::shared_ptr<Player> CurrentPlayer() const;
    double GetLength() const { return length.load(); }
    double GetPosition() const { return position.load(); }
    // Message thread: what the next video window shows its picture on.
    void SetSurfaceMaker(SurfaceMaker maker);

protected:
    // The state of the players' switch; also what the loop module saves.
    void WriteEnable(ByteBuffer& writer);
    void WriteFile(ByteBuffer& writer);

    MediaAudioFormat format { kLongestSeconds };
    Texture* progressTexture = nullptr;

private:
    void Retire(std::shared_ptr<Player> player);
    void ReleaseRetired();

    AudioHandOver<Player> players;
    std::atomic<double> length { 0.0 }, position { 0.0 };
    // Replaced players no audio step can see, let go of on the message thread (their windows).
    std::mutex retiredLock;
    std::vector<std::shared_ptr<Player>> retired;
    SurfaceMaker surfaceMaker; // message thread
    MediaFileOpener opener; // last: it stops before the rest goes
};
