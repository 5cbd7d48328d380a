/*
 * Connects the DX10 engine to the shared synth module: its factory programs become the preset
 * bank, and its parameters become the panel's knobs. The constructor restores the state before
 * priming the engine from it; afterwards Render brings the engine to the current preset and values
 * before processing each block.
 */
#include "modules/synths/DX10SynthModule.h"

#include <algorithm>

namespace
{
std::vector<BuiltInSynthModule::Preset> FactoryBank()
{
    std::vector<BuiltInSynthModule::Preset> bank(DX10::numPrograms);
    for (int i = 0; i < DX10::numPrograms; ++i)
    {
        const DX10::Program& p = DX10::FactoryProgram(i);
        std::copy(p.values, p.values + DX10::numParameters, bank[size_t(i)].values);
        // Copies the whole name array, terminator included, so the bank's name field must be at
        // least as large.
        std::copy(p.name, p.name + sizeof p.name, bank[size_t(i)].name);
    }
    return bank;
}
}

DX10SynthModule::DX10SynthModule(ModuleAPI& moduleApi, const LoadData& data)
    : BuiltInSynthModule(moduleApi, DX10::numParameters, FactoryBank(), "?")
{
    midiSettings.bendRange = 2;
    midiSettings.mpe = false;
    Restore(data);
    // Follows Restore, which settles the preset and parameters read here. The program is set
    // before the values so that restored edits win over the program's own.
    engine.SetProgram(GetCurrentPreset());
    for (int i = 0; i < DX10::numParameters; ++i)
        engine.CurrentValues()[i] = modulations != nullptr ? float(modulations[i].Value()) : 0.0f;
    engine.Update();
}

void DX10SynthModule::SetSampleRate(bool, int rate, int)
{
    if (rate > 0) // a rate of 0 would make every coefficient infinite
        engine.SetSampleRate(float(rate));
}

void DX10SynthModule::Render(float** out, int n, const juce::MidiBuffer& midi, int preset, const float* values)
{
    // Switched only on a change, and before the copy below, so the module's values have the last
    // word. Update then runs on the new values before any sample is made.
    if (engine.GetCurrentProgram() != preset)
        engine.SetProgram(preset);
    std::copy(values, values + DX10::numParameters, engine.CurrentValues());
    engine.Update();
    engine.Process(nullptr, out, n, midi);
}

// The selector ends at 0.12, above the first knob row at 0.15. Knob 6 falls in column 2, row 1, at
// x 0.5 and y 0.36; the last row ends at 0.97.
void DX10SynthModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    DrawProgramSelector(parent, Bounds { 0.05f, 0.02f, 0.9f, 0.1f }, mouse);
    // Four columns by four rows in parameter order.
    for (int i = 0; i < DX10::numParameters; ++i)
        DrawKnob(parent, mouse, i, Bounds { 0.05f + 0.225f * float(i % 4), 0.15f + 0.21f * float(i / 4), 0.2f, 0.19f },
                 0.0f);
}

PanelAppearance DX10SynthModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = 5.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
