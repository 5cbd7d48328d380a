#pragma once
// A switchable volume stage with one knob and an output meter. It scales the chain's audio and,
// in step with it, the loudness information of the note frame, so that the modules after it see
// the same change of level as the audio does.

#include "modules/effects/SteppedFace.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"

#include <atomic>
#include <string>

class GainModule : public VoderirModule
{
public:
    static constexpr int kEnable = 0, kGain = 1;
    static constexpr float kDefaultGain = 0.8f; // 0 dB
    static constexpr double kSmoothing = 0.98;   // one-pole step per frame

    GainModule(ModuleAPI& api, const LoadData& data);

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // The linear target of a knob value: -40 dB to +10 dB, 0 below -39.5 dB.
    static double TargetGain(float knob);
    // "MUTE" at rounded -40 dB or less, else the rounded decibels as "%idB".
    static std::string ValueText(float knob);
    SteppedFace Describe(int i, bool focused);

    double GetSmoothedGain() const { return smoothedGain; }
    // The output level for the panel: 0 at -40 dB, 1 at +10 dB of the summed channels.
    float GetMeter() const { return meter.load(std::memory_order_relaxed); }

private:
    bool IsOn(const ModulationDesc* table) const;

    VoderirFrame frame;
    std::atomic<float> meter { 0.0f };
    double smoothedGain = 1.0;
};
