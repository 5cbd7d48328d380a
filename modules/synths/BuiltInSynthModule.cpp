/*
 * Runs a synth engine as a rack module: it keeps the preset bank, saves and loads the state, draws
 * the panel and drives the engine block by block. Choosing or loading a preset writes its values
 * into the edit-side parameters and publishes its index atomically. Each audio step reads the
 * process-side parameters, converts the difference between the current and the previous note frame
 * into MIDI, and hands both to the subclass's Render with the preset index. Panel drawing goes
 * through Describe, which a subclass can override to turn a knob into a slider or hide it.
 */
#include "modules/synths/BuiltInSynthModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/PlayHeadInfo.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/synths/PreviousFrame.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cctype>

const char* const kEnvelopeCaptions[4] = { "A", "D", "S", "R" };

namespace
{
constexpr int kMidiRoom = 2048; // bytes: far more than one frame of 16 voices produces
}

std::string BuiltInSynthModule::ProgramSelector::GetItemText(int i) const
{
    if (i < 0 || i >= GetNumItems())
        return module.filler;
    return module.bank[size_t(i)].name;
}

BuiltInSynthModule::BuiltInSynthModule(ModuleAPI& moduleApi, int parameterCount, std::vector<Preset> presets,
                                       const char* fillerName)
    : VoderirModule(moduleApi, 0), numParameters(parameterCount), bank(std::move(presets)), filler(fillerName)
{
    for (Texture*& t : boxTextures)
        t = api.CreateTexture(1);
    programReel = api.CreateTexture(1);
    // Room is made up front so that the audio step, which clears and refills this buffer each
    // block, need not allocate while the events fit.
    midi.ensureSize(kMidiRoom);
    previous.controllers.reserve(1024);
    midiSettings.legatoLimit = 7;
    midiSettings.pressureMode = 1;
    midiSettings.liftOffPressure = false;
    midiSettings.multiChannel = true;
    midiSettings.channel = 0;
}

void BuiltInSynthModule::Restore(const LoadData& data)
{
    // Preset 0 goes in first, so parameters that the saved state does not set still start from a
    // complete set of values.
    ChoosePreset(0);
    RestoreState(data);
}

bool BuiltInSynthModule::ChoosePreset(int i)
{
    // Load passes its parsed index straight in, so an index outside the bank must leave both the
    // current preset and the parameters as they are.
    if (i < 0 || i >= int(bank.size()))
        return false;
    // Only the index is published; ProcessAudio never reads the bank, which stays with the edit
    // side.
    currentPreset.store(i, std::memory_order_release);
    if (modulations != nullptr)
        for (int p = 0; p < numParameters; ++p)
            modulations[p].SetValue(ClampedParameter(bank[size_t(i)].values[p]));
    return true;
}

bool BuiltInSynthModule::Save(ByteBuffer& writer, FileTree*)
{
    const int preset = GetCurrentPreset();
    // Quoted: several names hold brackets or a '-' that the tree text would read as syntax.
    const std::string name = preset >= 0 && preset < int(bank.size()) ? bank[size_t(preset)].name : "Default";
    writer.AppendKeyString("program : ", ("\"" + name + "\"").c_str(), true);
    // Load gives the reader these same ParameterName strings to look for, so a changed name no
    // longer matches lines saved under the old one.
    for (int i = 0; i < numParameters; ++i)
        writer.AppendKeyFloat((ParameterName(i) + " : ").c_str(), modulations != nullptr ? modulations[i].Value() : 0.0,
                              true);
    return true;
}

bool BuiltInSynthModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    // Filled on the first load and then kept, since the names do not change. The constructor could
    // not do it: ParameterName is pure virtual until the subclass is constructed.
    if (parameterNames.empty())
        for (int i = 0; i < numParameters; ++i)
            parameterNames.push_back(ParameterName(i));
    // Rebuilt on each load, unlike the parameter names, because LoadBinary can replace a bank
    // record together with its name.
    presetNames.clear();
    for (const Preset& p : bank)
        presetNames.push_back(p.name);
    const SynthStateText state = ReadSynthStateText(*data.tree, parameterNames.data(), numParameters,
                                                    presetNames.data(), int(presetNames.size()));
    // A named preset first takes its values, then the parameter lines apply.
    ChoosePreset(state.preset);
    // Parameters without a line keep what they have. A state that names preset 3 and holds one
    // parameter line ends with preset 3's values except for that one.
    if (modulations != nullptr)
        for (int i = 0; i < numParameters; ++i)
            if (state.present[i])
                modulations[i].SetValue(state.values[i]);
    return true;
}

bool BuiltInSynthModule::LoadBinary(const uint8_t* bytes, int size)
{
    int index = 0;
    Preset record;
    if (!ReadSynthPresetBlock(bytes, size, numParameters, int(bank.size()), index, record))
        return false;
    // Stored before ChoosePreset, which reads the values back out of the bank. Only this module's
    // copy of the bank changes.
    bank[size_t(index)] = record;
    ChoosePreset(index);
    return true;
}

const VoderirFrame* BuiltInSynthModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (frame != nullptr)
        const_cast<VoderirFrame*>(frame)->flags |= 1; // the chain's frame belongs to the player
    for (int i = 0; i < numParameters; ++i)
        values[i] = processModulations != nullptr ? ClampedParameter(processModulations[i].Value()) : 0.0f;

    StereoBlock* stereo = audio.AsStereo();
    // A negative count becomes 0 and one above kMaxSignalSamples is cut to it, so Render gets a
    // length within that range.
    const int n = std::clamp(int(stereo->count), 0, kMaxSignalSamples);
    // A copy, so the timing fields filled in for this block do not stay behind in the module's
    // settings.
    FrameToMidiSettings s = midiSettings;
    if (voiceTimed)
    {
        s.sampleRate = ModuleSampleRate();
        s.blockSamples = n;
        s.playPosition = float(api.GetPlayHead().beatPosition);
    }
    midi.clear();
    // A missing frame is converted as the default-constructed one, so the step still updates the
    // note state and renders instead of returning early.
    const VoderirFrame& current = frame != nullptr ? *frame : emptyFrame;
    ConvertFrameToMIDI(current, previous, notes, midi, s);
    // Must follow the conversion, which needs the frame of the step before; copying first would
    // leave it nothing to compare.
    CopyIntoPreviousFrame(current, previous);

    // Clears the whole arrays, not just the first n samples, so none of the chain's incoming audio
    // is left when Render writes its output.
    std::fill(std::begin(stereo->left), std::end(stereo->left), 0.0f);
    std::fill(std::begin(stereo->right), std::end(stereo->right), 0.0f);
    float* out[2] = { stereo->left, stereo->right };
    Render(out, n, midi, GetCurrentPreset(), values);
    return nullptr;
}

// An index outside the parameters, or a module without edit-side parameters, gives a hidden face,
// which DrawParameter skips. The face keeps the raw value for the knob position, while the text is
// made from the clamped one.
BuiltInSynthModule::SynthFace BuiltInSynthModule::Describe(int i, bool focused)
{
    SynthFace face;
    face.focused = focused;
    face.kind = ParameterFace::knobLabel;
    if (i < 0 || i >= numParameters || modulations == nullptr)
    {
        face.hidden = true;
        return face;
    }
    face.value = float(modulations[i].Value());
    face.highest = 1.0f;
    std::string caption = ParameterName(i);
    // The cast matters: toupper is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    for (char& c : caption)
        c = char(std::toupper((unsigned char) c));
    face.caption = caption;
    face.text = DisplayText(i, ClampedParameter(face.value));
    return face;
}

void BuiltInSynthModule::DrawParameter(int i, Texture* tex, bool focused)
{
    const SynthFace face = Describe(i, focused);
    if (tex == nullptr || face.hidden)
        return;
    if (face.slider)
    {
        // The envelope letters sit in the face's bottom strip, in a fixed dark grey.
        constexpr float kSliderCaptionGrey = 0.1f;
        tex->DrawMeterFace(face.value, 0.0f, face.highest, focused, Style());
        tex->DrawCaption(face.caption.c_str(), 0.0f, 0.9f, 1.0f, 0.1f, kSliderCaptionGrey);
        return;
    }
    Canvas2::Style style = Style();
    style.backgroundColor -= face.greyShift; // the knobs on the darker box
    tex->DrawValueLabel(face.value, 0.0f, face.highest, focused, style, face.caption.c_str(), face.text.c_str(), 0);
}

void BuiltInSynthModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    const Canvas2::Style& style = Style();
    const Bounds whole { 0.0f, 0.0f, 1.0f, 1.0f };
    // The first three boxes differ only in grey: with a style background of 0.8 they are 0.8, 0.75
    // and 0.1. Boxes 3 to 5 use the style's grey and add a caption, so box 4 reads "FILTER".
    const float greys[3] = { style.backgroundColor, style.backgroundColor - 0.05f, 0.1f };
    for (int box = 0; box < 6; ++box)
    {
        Texture* t = boxTextures[box];
        if (t == nullptr)
            continue;
        t->Clear();
        t->DrawRectangle(whole, 0.0f, 0.0f, box < 3 ? greys[box] : style.backgroundColor);
        if (box >= 3)
            t->DrawText(kBoxCaptions[box - 3], whole, style.labelColor, 1, style.font);
    }
}

void BuiltInSynthModule::DrawBox(int box, const Sprite& parent, const Bounds& bounds)
{
    if (box >= 0 && box < 6 && boxTextures[box] != nullptr)
        DrawSprite(MakeSprite(parent, bounds), boxTextures[box]);
}

void BuiltInSynthModule::DrawSlider(const Sprite& parent, const Bounds& bounds, int i, MouseState& mouse)
{
    const Sprite sprite = MakeSprite(parent, bounds);
    // The slide is handled before the face is drawn and does not depend on the face texture
    // existing.
    if (modulations != nullptr)
        api.Slider(sprite, sprite, i, modulations[i], mouse);
    if (parameterTextures[i] != nullptr)
        DrawSprite(sprite, parameterTextures[i]);
    api.RegisterWidget(api.GetHost(), i, sprite);
}

void BuiltInSynthModule::DrawReel(SlotMachineSelector& selector, Texture* reel, const Sprite& parent,
                                  const Bounds& bounds, MouseState& mouse, int selected)
{
    const Sprite sprite = MakeSprite(parent, bounds);
    selector.DrawSelector(api, sprite, reel, mouse, Style(), selected);
}

void BuiltInSynthModule::DrawProgramSelector(const Sprite& parent, const Bounds& bounds, MouseState& mouse)
{
    // The box goes first so that the reel is drawn over it.
    DrawBox(0, parent, bounds);
    DrawReel(programSelector, programReel, parent, bounds, mouse, GetCurrentPreset());
}
