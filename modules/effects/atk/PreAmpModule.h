#pragma once
// The tube pre-amp: drive into a triode stage at twice the rate, then a bass/mid/treble tone stack,
// one pipeline per channel. Pipelines are built when the sample rate is set, on the installing
// thread; the panel's tone-stack values reach them as whole values at the start of a block.

#include "engine/AudioHandOver.h"
#include "modules/effects/SteppedFace.h"
#include "modules/effects/atk/AmpSetup.h"
#include "modules/framework/VoderirModule.h"

#include <atomic>
#include <memory>

class PreAmpModule : public VoderirModule
{
public:
    static constexpr int kDrive = 0, kBass = 1, kMid = 2, kTreble = 3;
    static constexpr int kMaxBlock = 256;

    PreAmpModule(ModuleAPI& api, int ampType, const LoadData& data);
    ~PreAmpModule() override;

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    bool LoadBinary(const uint8_t* bytes, int size) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    void BuildAmps();
    // Stores x (clamped to 0..1) in parameter i; the tone-stack knobs also go to both pipelines.
    void SetParameter(int i, double x);

    // The two gain stages around the pipelines, for a drive value.
    static float PreGain(float drive) noexcept;
    static float MakeUpGain(float preGain) noexcept;
    SteppedFace Describe(int i, bool focused);

    int GetAmpType() const noexcept { return ampType; }
    int GetSampleRate() const noexcept { return sampleRate; }
    // The pipelines the audio step runs (null before the first sample rate).
    struct Pipelines
    {
        Pipelines(int ampType, int rate) : left(ampType, rate, 2), right(ampType, rate, 2) {}
        AmpSetup left, right;
        float tone[3] = { -1.0f, -1.0f, -1.0f }; // as last applied (audio side)
    };
    std::shared_ptr<Pipelines> GetPipelines() const { return pipelines.Get(); }

private:
    void ApplyToneStack(Pipelines& p) noexcept;

    int ampType;
    int sampleRate = 0;
    AudioHandOver<Pipelines> pipelines;
    std::atomic<float> tone[3] = { 0.5f, 0.5f, 0.5f }; // bass, mid, treble for the audio side
};
