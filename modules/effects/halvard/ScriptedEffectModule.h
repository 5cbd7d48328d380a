#pragma once
// A rack module that carries a scripted harmonic-split effect: the sample rate, the audio step,
// the binary state and the parameter faces go to the effect and its script.

#include "modules/effects/halvard/ScriptedNHXEffect.h"
#include "modules/framework/VoderirModule.h"

#include <string>

class ScriptedEffectModule : public VoderirModule, public ScriptedNHXEffect
{
public:
    // The harmonic gains are drawn as faders.
    static constexpr int kFirstFader = 5, kLastFader = 12;

    ScriptedEffectModule(ModuleAPI& api, int category, int effectId, const ScriptedModuleTable& table,
                         const ScriptedContextTable* bound = nullptr, void* context = nullptr);

    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    bool LoadBinary(const uint8_t* bytes, int size) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    // What parameter i's face shows: a fader's value, or a knob label with caption and value text
    // in capitals.
    struct Face
    {
        bool fader = false;
        bool bare = false; // a cable-connected knob: no caption, no value
        float value = 0.0f;
        std::string caption, text;
    };
    Face Describe(int i) const;

protected:
    // Around every audio step, on the audio thread.
    virtual void BeginBlock() {}
    virtual void EndBlock() {}
};
