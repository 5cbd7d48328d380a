#pragma once
// Shows the tuning of up to six sounding strings at once: one horizontal line per tracked voice,
// its height following the pitch and its thickness the distance from the nearest semitone. The
// audio and the note frame pass unchanged.

#include "modules/effects/SteppedFace.h"
#include "modules/framework/VoderirModule.h"

#include <atomic>
#include <optional>

class PolyTunerModule : public VoderirModule
{
public:
    static constexpr int kMaxLines = 6;
    static constexpr int kMaxBlock = 256;
    static constexpr const char* kNotice = "UNDER CONSTRUCTION!";
    static constexpr uint32_t kNoticeColour = 0x80806022;

    struct Line
    {
        float pitch;
        float y;         // 0.7 at the lowest tracked pitch, 0 at 64 semitones above it
        float thickness; // 0.005 in tune, growing by a third of the distance to the nearest semitone
    };

    explicit PolyTunerModule(ModuleAPI& api);

    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    // The lines of the last frame for a lowest tracked pitch; a pitch that is no number draws
    // nothing. Returns the number written into out.
    int Lines(float lowest, Line* out) const;
    std::optional<ParameterFace> Describe(int i, bool focused);

    int GetVoiceCount() const { return voiceCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int> voiceCount { 0 };
    std::atomic<float> pitches[kMaxLines] = {};
    Texture* notice = nullptr;
    float linePoints[kMaxLines][4] = {}; // a drawn line's points live until the frame is rendered
};
