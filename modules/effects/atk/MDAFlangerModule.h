#pragma once
// "Flanger": a stereo through-zero flanger. A delay swept along a parabola down to zero samples is
// subtracted from the dry signal, so the two nearly cancel where the delay passes zero. It keeps
// its own two delay buffers instead of units; a patch keeps its three knobs.

#include "modules/effects/atk/ATKEffect.h"
#include "modules/effects/atk/FlangerCoefficients.h"

#include <atomic>
#include <string>

class MDAFlangerModule : public ATKEffect
{
public:
    static constexpr int kRate = 0, kDepth = 1, kMix = 2;
    static constexpr int kBufferSize = 2048;
    static constexpr float kQuiet = 1e-10f;

    explicit MDAFlangerModule(ModuleAPI& api, const LoadData& data = {});

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;

    int ModuleId() override { return 1; }
    void BuildUnits(int rate) override;
    int NumParameters() override { return 3; }
    void SetParameter(int index, double value) override;

    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;

    // "RATE": the sweep frequency 10^(1.8 x − 2) as "%.2f Hz"; "DEPTH": the sweep depth in
    // milliseconds at fs as "%.1fms" (x the knob value).
    static std::string RateText(float x);
    static std::string DepthText(float x, int fs);
    SteppedFace Describe(int i, bool focused) override;

    // The settings P0..P4 as the knobs left them.
    void GetSettings(float out[5]) const;
    // The audio side's view (valid between blocks).
    const FlangerCoefficients& GetCoefficients() const { return coefficients; }
    float GetPhase() const { return phase; }
    float GetF1() const { return f1; }
    float GetF2() const { return f2; }
    // A test seam: the last interpolated outputs, as a long feedback tail would leave them.
    void SetLastOutputs(float left, float right) { f1 = left; f2 = right; }

private:
    // Recomputes the coefficients from the settings at the stored rate (audio side).
    void Recompute() noexcept;

    std::atomic<float> settings[5] = { 0.3f, 0.25f, 0.47f, 0.267f, 1.0f };
    std::atomic<bool> changed { false };
    FlangerCoefficients coefficients;
    float phase = 0.0f, f1 = 0.0f, f2 = 0.0f;
    int position = 0;
    float bufferLeft[kBufferSize] = {};
    float bufferRight[kBufferSize] = {};
};
