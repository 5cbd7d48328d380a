#pragma once
// Shows how late the tracked note follows the sound that caused it: every frame it records the
// audio block's peak beside the level of the first tracked voice, and the panel draws the last
// 128 frames of both, so that the distance between the rises of the two curves, read with the
// frame cursor, is the tracking latency in frames. The audio and the note frame pass unchanged.

#include "modules/framework/VoderirModule.h"

#include "engine/SignalBlocks.h"

#include <atomic>

class LatencyMeasureModule : public VoderirModule
{
public:
    static constexpr int kHistory = 256;
    static constexpr int kShown = 128;             // frames the panel draws
    static constexpr uint32_t kAudioColour = 0xffff0000;
    static constexpr uint32_t kVoiceColour = 0xff0000ff;
    static constexpr float kLineThickness = 0.005f;

    explicit LatencyMeasureModule(ModuleAPI& api);

    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    // The voice curve's value of a frame: half the newest level of its first voice over 127, at
    // least 0.5 / 127 while a voice sounds, 0 with none.
    static float VoiceValue(const VoderirFrame* frame);
    // The cursor column for a pointer x inside a panel; -1 left of the panel's left edge.
    static int CursorColumn(const Sprite& panel, float pointerX);

    // Entry k of the histories, 0 the oldest and kHistory - 1 the newest.
    float AudioPeak(int k) const { return audioPeaks[k].load(std::memory_order_relaxed); }
    float VoiceLevel(int k) const { return voiceLevels[k].load(std::memory_order_relaxed); }
    bool IsPaused() const { return paused.load(std::memory_order_relaxed); }

private:
    static void Push(std::atomic<float> (&history)[kHistory], float value);

    std::atomic<bool> paused { false };
    std::atomic<float> audioPeaks[kHistory] = {};
    std::atomic<float> voiceLevels[kHistory] = {};
    Texture* cursor = nullptr;
    float mono[kMaxSignalSamples] = {};              // the audio thread's mono sum
    float drawnPeaks[kShown] = {};                   // the drawn lines' values live until the frame is rendered
    float drawnLevels[kShown] = {};
};
