#pragma once
// "Delay": an echo with delay time, feedback, a feed-forward slapback tap and a dry/wet mix, one
// comb line per channel. Its four values are saved as text (dry/wet possibly as a cable); a
// binary record restores them when there is no text.

#include "modules/effects/atk/ATKEffect.h"

#include <atomic>
#include <string>

class FixedCombLine;

class ATKDelayModule : public ATKEffect
{
public:
    static constexpr int kDelayTime = 0, kFeedback = 1, kDryWet = 2, kSlapback = 3;
    static constexpr double kShortestTime = 0.05;
    static constexpr double kLargestStoredFeedback = 0.999;
    static constexpr float kLargestFeedback = 0.9f;

    ATKDelayModule(ModuleAPI& api, const LoadData& data);

    int ModuleId() override { return 1; }
    void BuildUnits(int rate) override;
    int NumParameters() override { return 4; }
    void SetParameter(int index, double value) override;

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;

    // "50MS" .. "999MS", from 1000 ms on "1.0SEC".
    static std::string TimeText(double seconds);
    SteppedFace Describe(int i, bool focused) override;

    // The lines of the left and right units (null before the first usable rate).
    FixedCombLine* GetLine(int channel) const;

private:
    // What the knobs set, applied to the lines at every block start.
    void ApplySettings() noexcept;

    std::atomic<double> delayTime { 0.5 };
    std::atomic<float> feedback { 0.25f };
    std::atomic<float> slapback { 0.0f };
};
