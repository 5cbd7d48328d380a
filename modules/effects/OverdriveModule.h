#pragma once
// "Clean Drive": one knob boosts the signal by 0 to 40 dB, hard-clips it to +-1 with first-order
// anti-aliasing at twice the rate and scales the result back, so quiet passages keep about their
// level. Every audio layout of the rack is processed, one clipper per channel. A patch keeps the
// knob.

#include "modules/effects/DriveChain.h"
#include "modules/effects/SteppedFace.h"
#include "modules/framework/VoderirModule.h"

#include <memory>
#include <string>

class OverdriveModule : public VoderirModule
{
public:
    static constexpr int kDrive = 0;
    static constexpr float kDefaultDrive = 0.1f; // 4 dB

    explicit OverdriveModule(ModuleAPI& api, const LoadData& data = {});
    ~OverdriveModule() override;

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;

    void PaintBackground(const std::string& title) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    // The channels a signal kind is processed on (0 for kinds that carry none).
    static int ChannelsOf(int kind);
    // round(40 v) followed by "dB".
    static std::string ValueText(float v);
    SteppedFace Describe(int i, bool focused);

    double GetSmoothedDrive() const { return smoothedDrive; }
    double GetMakeUpGain() const { return makeUp; }
    DriveChain* GetChain() { return chain.get(); }
    // The channel count the chain last ran for (-1 before the first block).
    int GetRunChannels() const { return runChannels; }

private:
    void Run(float* const* channels, int n, int count) noexcept;

    std::unique_ptr<DriveChain> chain;
    double sampleRate = 0.0;
    double smoothedDrive = 0.0;
    double makeUp = 1.0;
    int runChannels = -1;
    float vectorLanes[DriveChain::kMaxChannels][DriveChain::kMaxSamples] = {};
};
