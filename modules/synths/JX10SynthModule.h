#pragma once
// The rack module of the built-in subtractive synth: 20 knobs, 8 envelope sliders, a program and
// a voice-mode selector, and the note frame played as MPE-style MIDI with per-note bend (the
// engine's own range of 8 semitones), velocities from the strike and pressure per channel.

#include "modules/synths/BuiltInSynthModule.h"
#include "modules/synths/engines/JX10.h"

class JX10SynthModule : public BuiltInSynthModule
{
public:
    static constexpr int kGlide = 3;

    // The voice-mode selector over parameter 3, a reel on the panel beside the glide knobs.
    class GlideSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit GlideSelector(JX10SynthModule& owner) : module(owner) {}
        int GetNumItems() const { return 8; }
        std::string GetItemText(int i) const;
        void Choose(int i);
        int GetSelected() const;

        int GetNumItems() override { return 8; }
        std::string GetItemName(int i) override { return GetItemText(i); }
        void DoAction(int i) override { Choose(i); }
        int SelectedIndex() override { return GetSelected(); }

    private:
        JX10SynthModule& module;
    };

    JX10SynthModule(ModuleAPI& api, const LoadData& data);

    void SetSampleRate(bool flag, int rate, int blockSize) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    PanelAppearance Apperance() override;
    SynthFace Describe(int i, bool focused) override;

    GlideSelector& GetGlideSelector() { return glideSelector; }
    const JX10& GetEngine() const { return engine; }
    double GetSampleRate() const { return sampleRate; }

protected:
    std::string ParameterName(int i) const override { return JX10::ParameterName(i); }
    std::string DisplayText(int i, float v) const override { return JX10::DisplayText(i, v); }
    void Render(float** out, int n, const juce::MidiBuffer& midi, int preset, const float* values) override;
    double ModuleSampleRate() const override { return sampleRate; }

private:
    double sampleRate = 0.0;
    JX10 engine;
    GlideSelector glideSelector { *this };
    Texture* glideReel = nullptr;
    ModulationDesc strikeSource { ModulationDesc::STRIKE };
    ModulationDesc pressureSource { ModulationDesc::PRESSURE };
};
