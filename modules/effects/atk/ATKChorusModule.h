#pragma once
// "Chorus": three voices whose delays wander randomly (white noise through a lowpass), mixed in
// pairs: left and middle voice into the left output, middle and right voice into the right. The
// left and middle voices hear the left channel, the right voice the right one. A patch keeps its
// three knobs.

#include "modules/effects/atk/ATKEffect.h"

#include <atomic>
#include <memory>
#include <string>

class ATKMonoChorus;

class ATKChorusModule : public ATKEffect
{
public:
    static constexpr int kDepth = 0, kRate = 1, kMix = 2;
    static constexpr int kLeft = 0, kMiddle = 1, kRight = 2; // voice indices
    static constexpr float kDepthFactor[3] = { 0.6796f, 1.0f, 1.2817f };
    static constexpr float kRateFactor[3] = { 1.1516f, 1.0f, 0.9571f };

    explicit ATKChorusModule(ModuleAPI& api, const LoadData& data = {});
    ~ATKChorusModule() override;

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;

    int ModuleId() override { return 1; }
    void BuildUnits(int rate) override;
    int NumParameters() override { return 3; }
    void SetParameter(int index, double value) override;

    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    SteppedFace Describe(int i, bool focused) override;

    // round(19 D + 1) "ms"; round(2.4 R + 0.1) " Hz".
    static std::string DepthText(float d);
    static std::string RateText(float r);

    float GetDepth() const { return depth.load(); }
    float GetRate() const { return rate.load(); }
    float GetMix() const { return mix.load(); }
    // By voice index; null before the first usable rate.
    ATKMonoChorus* GetVoice(int index) const;

private:
    // What the knobs set, applied to the voices at every block start.
    void ApplySettings() noexcept;

    std::atomic<float> depth { 0.5f };
    std::atomic<float> rate { 0.2f };
    std::atomic<float> mix { 0.75f };
    std::unique_ptr<ATKMonoChorus> middle;
};
