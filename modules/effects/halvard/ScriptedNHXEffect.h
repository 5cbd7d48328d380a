#pragma once
// A scripted effect that splits the input into the harmonics of every tracked voice and what
// remains. Each note of the frame has one renderer (from a pool made up front, so the audio step
// never allocates); the script reshapes each voice's harmonics and the residual, and the output
// is their sum on both channels.

#include "modules/effects/halvard/ScriptedEffect.h"
#include "modules/effects/halvard/ScriptedVoiceRenderer.h"

#include <memory>

class SignalBuffer;

class ScriptedNHXEffect : public ScriptedEffect
{
public:
    static constexpr int kPoolSize = 128, kNotes = 128, kMaxScriptVoices = 32;
    static constexpr int kDefaultAttackMs = 7, kDefaultReleaseMs = 100;
    static constexpr double kDefaultBandwidth = 10.0;

    ScriptedNHXEffect(int id, const ScriptedModuleTable& table, const ScriptedContextTable* bound = nullptr,
                      void* context = nullptr);
    ~ScriptedNHXEffect() override;

    // Residual envelope coefficients from the rate (44100 when not positive), then Prepare.
    void SetSampleRate(int rate);
    // One block: the voices matched to renderers, the split and the script's reshaping.
    void Process(SignalBuffer& audio, const VoderirFrame& frame);

    int GetAttackMs() const { return attackMs; }
    int GetReleaseMs() const { return releaseMs; }
    double GetBandwidth() const { return bandwidth; }
    double GetResidualRise() const { return residualRise; }
    double GetResidualFall() const { return residualFall; }
    int GetNumRenderers() const { return numLive; }
    // In list order; null outside it.
    const ScriptedVoiceRenderer* GetRenderer(int i) const { return i >= 0 && i < numLive ? live[i] : nullptr; }

private:
    void MatchVoices(const VoderirFrame& frame);
    void CallProcessVoice(const VoderirFrame& frame);

    int32_t attackMs = kDefaultAttackMs;
    int32_t releaseMs = kDefaultReleaseMs;
    double bandwidth = kDefaultBandwidth;
    double residualRise = 0.0, residualFall = 0.0;
    double residualEnvelope = 0.0;

    std::unique_ptr<ScriptedVoiceRenderer[]> pool;
    ScriptedVoiceRenderer* live[kPoolSize] = {};
    int numLive = 0;
    ScriptedVoiceRenderer* spare[kPoolSize] = {};
    int numSpare = 0;
    float input[256] = {};
};
