/*
 * Joins the JX10 engine to the rack: the module's parameter values go into the engine before it
 * renders a block of MIDI, and the panel is laid out by parameter index. The constructor restores
 * saved state first and then loads the engine from it; Render repeats that loading for each block.
 * Parameter 3 is handled apart from the others, as an eight-way selector whose position is stored
 * as a fraction from 0 to 1.
 */
#include "modules/synths/JX10SynthModule.h"

#include "modules/framework/ModuleAPI.h"

#include <algorithm>
#include <cmath>

namespace
{
// Items 0 and 1 share a label, as do 4 and 5, so a mode is told apart by its index, not by its
// text.
const char* const kModeItems[8] = { "POLY    ", "POLY    ", "POLY LEGATO", "POLY GLIDE ",
                                    "MONO    ", "MONO    ", "MONO LEGATO", "MONO GLIDE " };

// Evaluated as an argument of the base constructor, before the engine member exists, so it may use
// nothing but JX10's static presets.
std::vector<BuiltInSynthModule::Preset> FactoryBank()
{
    std::vector<BuiltInSynthModule::Preset> bank(JX10::numPresets);
    for (int i = 0; i < JX10::numPresets; ++i)
    {
        const JX10::Preset& p = JX10::FactoryPreset(i);
        std::copy(p.values, p.values + JX10::numParameters, bank[size_t(i)].values);
        std::copy(p.name, p.name + sizeof p.name, bank[size_t(i)].name);
    }
    return bank;
}

// The same six parameters that fill the first two rows of the three-column block in DrawControls;
// a change to one list calls for the other.
bool DarkerKnob(int i)
{
    return (i >= 6 && i <= 10) || i == 19;
}
}

std::string JX10SynthModule::GlideSelector::GetItemText(int i) const
{
    return i >= 0 && i < 8 ? kModeItems[i] : "";
}

void JX10SynthModule::GlideSelector::Choose(int i)
{
    // Eight items span 0 to 1 in steps of 1/7, so item 3 is stored as about 0.4286.
    if (module.modulations != nullptr && i >= 0 && i < 8)
        module.modulations[kGlide].SetValue(std::clamp(double(i) / 7.0, 0.0, 1.0));
}

// Rounds to the nearest item: 0.4286 * 7 + 0.5 is about 3.5, whose floor is 3. The result is not
// limited to 0..7, so a caller that indexes with it has to clamp it, as DrawControls does.
int JX10SynthModule::GlideSelector::GetSelected() const
{
    if (module.modulations == nullptr)
        return 0;
    return int(std::floor(module.modulations[kGlide].Value() * 7.0 + 0.5));
}

JX10SynthModule::JX10SynthModule(ModuleAPI& moduleApi, const LoadData& data)
    : BuiltInSynthModule(moduleApi, JX10::numParameters, FactoryBank(), "")
{
    midiSettings.bendRange = 8;
    midiSettings.mpe = true;
    // These settings hold addresses of the module's own members, so they are valid just as long as
    // this object stays where it is.
    midiSettings.strikeSource = &strikeSource;
    midiSettings.pressureSource = &pressureSource;
    voiceTimed = true;
    glideReel = api.CreateTexture(1);
    // Restoring comes before the preset and the values are read, so that the engine starts from
    // the saved state.
    Restore(data);
    engine.SetProgram(GetCurrentPreset());
    for (int i = 0; i < JX10::numParameters; ++i)
        engine.CurrentValues()[i] = modulations != nullptr ? float(modulations[i].Value()) : 0.0f;
    engine.Update();
}

void JX10SynthModule::SetSampleRate(bool, int rate, int)
{
    if (rate <= 0) // a rate of 0 would make the period search endless
        return;
    // A refused rate changes neither this field nor the engine; the field is 0 until a first valid
    // rate arrives.
    sampleRate = rate;
    engine.SetSampleRate(float(rate));
}

void JX10SynthModule::Render(float** out, int n, const juce::MidiBuffer& midi, int preset, const float* values)
{
    if (engine.GetCurrentProgram() != preset)
        engine.SetProgram(preset);
    // Copied after any program change, so the caller's values win over what the program set;
    // Update then runs before Process, so that this block already sounds with them. values must
    // hold numParameters floats.
    std::copy(values, values + JX10::numParameters, engine.CurrentValues());
    engine.Update();
    engine.Process(nullptr, out, n, midi);
}

BuiltInSynthModule::SynthFace JX10SynthModule::Describe(int i, bool focused)
{
    SynthFace face = BuiltInSynthModule::Describe(i, focused);
    if (i == kGlide)
        face.hidden = true; // the glide selector shows it
    else if (i >= 11 && i <= 18)
    {
        face.slider = true;
        // Both envelopes share four captions: parameters 11 and 15 take caption 0, 14 and 18 take
        // caption 3.
        face.caption = kEnvelopeCaptions[(i - 11) % 4];
        face.greyShift = 0.1f;
    }
    else if (DarkerKnob(i))
        face.greyShift = 0.05f;
    return face;
}

void JX10SynthModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    // Calls VoderirModule directly, passing over any layout of BuiltInSynthModule, since the
    // controls are placed by hand below.
    VoderirModule::DrawControls(parent, mouse, page);
    DrawBox(1, parent, Bounds { 0.01f, 0.12f, 0.58f, 0.87f });
    DrawBox(2, parent, Bounds { 0.59f, 0.12f, 0.4f, 0.87f });
    DrawProgramSelector(parent, Bounds { 0.02f, 0.02f, 0.55f, 0.1f }, mouse);
    // Oscillators: osc mix, osc tune / osc fine, noise.
    DrawBox(3, parent, Bounds { 0.02f, 0.125f, 0.55f, 0.025f });
    const int oscillators[4] = { 0, 1, 2, 21 };
    for (int k = 0; k < 4; ++k)
        DrawKnob(parent, mouse, oscillators[k], Bounds { 0.02f + 0.14f * float(k), 0.15f, 0.13f, 0.17f }, 0.0f);
    // Three columns: the filter, its modulation, glide (beside its selector) and tuning.
    const int block[4][3] = { { 6, 7, 8 }, { 9, 19, 10 }, { -1, 4, 5 }, { 22, 23, 20 } };
    // The -1 cell belongs to the glide selector; its reel is 0.07 high and set 0.04 down, which
    // centres it in the 0.15 cell.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
        {
            const Bounds b { 0.02f + 0.19f * float(col), 0.35f + 0.16f * float(row), 0.17f, 0.15f };
            if (block[row][col] < 0)
                DrawReel(glideSelector, glideReel, parent, Bounds { b.x, b.y + 0.04f, b.w, 0.07f }, mouse,
                         std::clamp(glideSelector.GetSelected(), 0, 7));
            else
                DrawKnob(parent, mouse, block[row][col], b, 0.0f);
        }
    // The filter envelope's four sliders, then the amplitude envelope's, each under its strip.
    DrawBox(4, parent, Bounds { 0.6f, 0.14f, 0.184f, 0.04f });
    DrawBox(5, parent, Bounds { 0.812f, 0.14f, 0.184f, 0.04f });
    // The extra 0.02 from k = 4 on separates the envelopes: that slider starts at 0.6 + 0.192 +
    // 0.02 = 0.812, the left edge of box 5.
    for (int k = 0; k < 8; ++k)
        DrawSlider(parent, Bounds { 0.6f + 0.048f * float(k) + (k >= 4 ? 0.02f : 0.0f), 0.2f, 0.04f, 0.7f }, 11 + k,
                   mouse);
}

PanelAppearance JX10SynthModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = 6.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
