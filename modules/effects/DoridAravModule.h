#pragma once
// The DoridArav channel strip in the rack: seven knobs mapped one to one onto the normalised
// parameters of its JUCE processor, under a display of the equaliser's response. The processor
// is built for every sample rate on the installing thread and run from the audio step.

#include "engine/AudioHandOver.h"
#include "modules/effects/DoridAravGainProcessor.h"
#include "modules/effects/SteppedFace.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/VoderirModule.h"

#include <array>
#include <atomic>
#include <memory>

namespace DoridArav
{
class DoridAravModule : public VoderirModule
{
public:
    static constexpr int kGain = 0, kNoisegate = 1, kLow = 2, kMidAmount = 3, kMid = 4, kHigh = 5, kDrive = 6;
    static constexpr int kKnobs = 7;
    static constexpr int kCurvePoints = 128, kComputedPoints = 116, kDrawnPoints = 120;

    DoridAravModule(ModuleAPI& api, const LoadData& data);
    ~DoridAravModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    bool LoadBinary(const uint8_t* bytes, int size) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    SteppedFace Describe(int i, bool focused);
    // The processor parameter's value text as the knob shows it ("10dB", "330Hz" ...).
    std::string ValueText(int i);
    std::shared_ptr<GainProcessor> GetProcessor() const { return processor.Get(); }

    // The equaliser's response for the display (render thread).
    void ComputeResponseCurve();
    const std::array<float, kCurvePoints>& Curve() const { return curve; }
    float MidLevel() const { return midLevel; }
    float BassCutMarker() const { return bassCutMarker; }
    float MidMarker() const { return midMarker; }
    float ToneMarker() const { return toneMarker; }

private:
    void SetProcessorParameter(int i, double value);
    void DrawKnobRow(const Sprite& parent, MouseState& mouse, Bounds area, const int* knobs, int count, bool eq);

    int sampleRate = 0;
    AudioHandOver<GainProcessor> processor;
    std::array<float, kCurvePoints> curve;
    std::array<float, 2 * kDrawnPoints> linePoints {};
    float bassCutMarker = 0.0f, toneMarker = 1.0f, midMarker = 0.5f, midLevel = 0.0f;
    std::atomic<bool> refreshDisplay { true };
    Texture* markerTexture = nullptr;
    Texture* labels[3] = {};
};
}

// The rack processor of the "DoridArav" module.
class DoridAravProcessor : public ModuleHostProcessor
{
public:
    DoridAravProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
    DoridArav::DoridAravModule& Module();
};
