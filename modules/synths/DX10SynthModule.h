#pragma once
// The rack module of the built-in FM synth: the engine's 16 parameters as knobs, a program
// selector, and the note frame played as multi-channel MIDI (bends take effect at note start).

#include "modules/synths/BuiltInSynthModule.h"
#include "modules/synths/engines/DX10.h"

class DX10SynthModule : public BuiltInSynthModule
{
public:
    DX10SynthModule(ModuleAPI& api, const LoadData& data);

    void SetSampleRate(bool flag, int rate, int blockSize) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    PanelAppearance Apperance() override;

    const DX10& GetEngine() const { return engine; }

protected:
    std::string ParameterName(int i) const override { return DX10::ParameterName(i); }
    std::string DisplayText(int i, float v) const override { return DX10::DisplayText(i, v); }
    void Render(float** out, int n, const juce::MidiBuffer& midi, int preset, const float* values) override;

private:
    DX10 engine;
};
