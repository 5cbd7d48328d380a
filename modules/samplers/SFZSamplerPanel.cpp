// The SFZ sampler's state text, parameter faces and panel.
#include "modules/samplers/SFZSamplerModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"
#include "ui/patches/SlotMachineSelectorView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// These are also the section names of the saved state: Save writes them and Load matches them, so
// renaming one drops that layer from states already saved.
const char* const kLayerNames[SFZSamplerModule::kLayers] = { "layer0", "layer1", "layer2" };
const char* const kCaptions[4] = { "STRIKE", "PRESSURE", "BRIGHTNESS", "GLIDE" };
// Knob row k shows parameter kKnobs[k] and voice meter k. The first three entries must line up
// with the keys in Save, and the captions depend on parameters 2 to 5 being consecutive.
constexpr int kKnobs[4] = { SFZSamplerModule::kStrike, SFZSamplerModule::kPressure, SFZSamplerModule::kBrightness,
                            SFZSamplerModule::kGlide };

// Parameters 2, 3 and 4 follow the voice unless set: their voice-driven kinds.
int VoiceKind(int parameter)
{
    // Glide has no voice-driven kind; its -1 keeps DrawControls from switching a zero glide back
    // to one.
    return parameter == SFZSamplerModule::kStrike     ? ModulationDesc::STRIKE
           : parameter == SFZSamplerModule::kPressure ? ModulationDesc::PRESSURE
           : parameter == SFZSamplerModule::kBrightness ? ModulationDesc::BRIGHTNESS
                                                        : -1;
}

bool VoiceDriven(int kind)
{
    return kind == ModulationDesc::STRIKE || kind == ModulationDesc::PRESSURE || kind == ModulationDesc::BRIGHTNESS;
}

// Squeezes a key number into columns 0 to 100 of the zone map: key 60 gives 40, while keys below
// 20 share column 0 and keys above 120 share column 100.
int KeyPosition(int n)
{
    return n < 20 ? 0 : (n > 120 ? 100 : n - 20);
}

std::string FirstValue(const TreeTextNode& node)
{
    return node.GetNumChildren() > 0 ? node.GetChild(0)->GetText(false) : std::string();
}
} // namespace

bool SFZSamplerModule::Save(ByteBuffer& writer, FileTree*)
{
    WriteParameter(writer, "enable", kSwitch);
    WriteParameter(writer, "gain", kGain);
    const char* keys[3] = { "strike", "pressure", "brightness" };
    // A parameter still following its voice is left out. Load touches only the keys it finds, so
    // an absent key leaves that parameter as it was.
    for (int k = 0; k < 3; ++k)
        if (modulations != nullptr && modulations[kKnobs[k]].kind != VoiceKind(kKnobs[k]))
            WriteParameter(writer, keys[k], kKnobs[k]);
    WriteParameter(writer, "glide", kGlide);
    for (int i = 0; i < kLayers; ++i)
    {
        // The shared pointer keeps the group alive while its label is written, even if the layer
        // changes meanwhile. An empty layer writes nothing, so its strike limit is not saved
        // either.
        const auto group = LayerGroup(i);
        if (group == nullptr)
            continue;
        writer.AppendString(kLayerNames[i]);
        writer.AppendString(" :\n");
        writer.AppendString("{\n");
        writer.AppendKeyQuoted("group : ", group->label, true);
        // A limit of 1 is the default and needs no entry. A limit of 64 is written as 64 .. 128,
        // of which LoadLayer reads only the number before the dots.
        if (const int low = layers[i].strikeLow.load(); low >= 2)
            writer.AppendKeyString("strike : ", (std::to_string(low) + " .. 128").c_str(), true);
        writer.AppendString("}\n");
    }
    return true;
}

bool SFZSamplerModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    const std::pair<const char*, int> keys[] = { { "enable", kSwitch },  { "gain", kGain },
                                                 { "strike", kStrike },  { "pressure", kPressure },
                                                 { "brightness", kBrightness }, { "glide", kGlide } };
    for (const auto& child : data.tree->children)
    {
        for (const auto& [key, parameter] : keys)
            if (child->name == key)
                ReadParameter(*child, parameter, plain);
        for (int i = 0; i < kLayers; ++i)
            if (child->name == kLayerNames[i])
                LoadLayer(i, *child);
    }
    return true;
}

void SFZSamplerModule::LoadLayer(int layer, const TreeTextNode& section)
{
    for (const auto& child : section.children)
    {
        if (child->name == "strike")
        {
            // Only leading digits count: 64 .. 128 gives 64, while text that starts otherwise
            // gives 0 and keeps the old limit. The loop stops once the value passes 1000, so a
            // long run of digits cannot overflow.
            const std::string text = FirstValue(*child);
            const std::string head = text.substr(0, text.find(".."));
            long value = 0;
            size_t i = 0;
            while (i < head.size() && head[i] >= '0' && head[i] <= '9' && value <= 1000)
                value = value * 10 + (head[i++] - '0');
            if (value >= 1 && value <= 128)
                layers[layer].strikeLow = int32_t(value);
        }
        else if (child->name == "group")
        {
            std::string label = FirstValue(*child);
            if (!StripQuotesInPlace(label) || label.empty() || instrumentGroups.empty())
                continue;
            // The instrument's labels go through QuotableText first, because the saved label was
            // written between quotes and may differ from the raw one. Among equal labels the first
            // group wins; no match leaves the layer alone.
            for (size_t g = 0; g < instrumentGroups.size(); ++g)
                if (ByteBuffer::QuotableText(instrumentGroups[g].label) == label)
                {
                    LoadGroup(layer, int(g), float(GetSampleRate()));
                    break;
                }
        }
    }
}

VoderirModule::ParameterFace SFZSamplerModule::DescribeFace(int i, bool focused)
{
    ParameterFace face;
    face.focused = focused;
    // d stays null without a modulation table or when i lies outside it; parameters other than 0
    // and 1 then get a bare knob label.
    const ModulationDesc* d = modulations != nullptr && i >= 0 && i < kTableSize ? &modulations[i] : nullptr;
    const bool cable = d != nullptr && d->IsCable();
    if (i == 0 || i == 1)
    {
        face.kind = i == 0 && cable ? ParameterFace::knobLabel : ParameterFace::powerSwitch;
        face.caption = i == 0 ? " " : "I";
        return face;
    }
    face.kind = ParameterFace::knobLabel;
    if (d == nullptr || (i >= 6 && i <= 8))
        return face;
    const bool knobRange = i >= 2 && i <= 5;
    if (knobRange || i >= 10)
    {
        face.caption = knobRange ? kCaptions[i - 2] : std::string();
        face.captioned = knobRange;
        // A value that comes from the voice or a cable has no fixed setting to print, so the face
        // keeps only its caption, if it has one.
        if (VoiceDriven(d->kind) || cable)
            return face;
        face.kind = ParameterFace::valueLabel;
        face.value = float(d->Value());
        face.highest = 1.0f;
        return face;
    }
    // i == 9: the output gain.
    face.caption = "GAIN";
    face.captioned = true;
    if (cable)
        return face;
    face.kind = ParameterFace::valueLabel;
    face.value = float(d->Value());
    face.highest = 1.0f;
    char text[32];
    // The range 0 to 1 is shown as -10 to +10 dB. Adding 0.5 before floor rounds to the nearest
    // whole number below zero too: 0.33 gives -3.4, shown as -3dB.
    std::snprintf(text, sizeof text, "%ddB", int(std::floor((d->Value() - 0.5) * 20.0 + 0.5)));
    face.text = text;
    return face;
}

void SFZSamplerModule::DrawParameter(int i, Texture* tex, bool focused)
{
    DrawFace(tex, DescribeFace(i, focused));
}

PanelAppearance SFZSamplerModule::Apperance()
{
    PanelAppearance a;
    a.width = 4.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}

void SFZSamplerModule::DrawZoneMap(const Sprite& parent, int layer)
{
    const auto group = LayerGroup(layer);
    if (group == nullptr)
        return;
    const SamplerLayer& l = layers[layer];
    const int strikeLow = l.strikeLow.load();
    for (const auto& r : group->regions)
    {
        const int keyLow = std::max(r.keyLow, l.noteLow), keyHigh = std::min(r.keyHigh, l.noteHigh);
        const int velocityLow = std::max(r.velocityLow, strikeLow), velocityHigh = std::min(r.velocityHigh, l.strikeHigh);
        // Taking off 2 shortens each bar: velocities 1 to 127 fill 124/127 of the height, and a
        // range whose ends are two steps apart or less is skipped.
        const float h = float(velocityHigh - velocityLow - 2) / 127.0f;
        if (keyHigh < keyLow || !(h > 0.0f))
            continue;
        // Each key is 1/101 of the width, with 0.67 of a column left free between neighbouring
        // zones: keys 60 to 72 start at 40.33/101 and are 12.33/101 wide.
        const float x = (float(KeyPosition(keyLow)) + 0.33f) / 101.0f;
        const float w = (float(KeyPosition(keyHigh) - KeyPosition(keyLow)) + 1.0f - 0.67f) / 101.0f;
        const float y = 1.0f - float(velocityLow) / 127.0f - h;
        // The second modulo brings a negative key centre into 0 to 11, so -1 gives 11. The colour
        // follows the key centre, not the range: 61 gives 1, a black key.
        const int pc = ((r.keyCentre % 12) + 12) % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        DrawSprite(MakeSprite(parent, Bounds { x, y, w, h }), black ? l.blackKeyTexture : l.whiteKeyTexture, 1.0f);
    }
}

void SFZSamplerModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    for (int i = 0; i < kLayers; ++i)
    {
        SamplerLayer& l = layers[i];
        const float y = 0.11f + 0.22f * float(i);
        l.groupSelector->DrawSelector(api, MakeSprite(parent, Bounds { 0.26f, y, 0.48f, 0.09f }), l.groupTexture, mouse,
                                      Style(), -1);
        DrawZoneMap(MakeSprite(parent, Bounds { 0.265f, y + 0.10f, 0.47f, 0.07f }), i);
        l.strikeSelector->DrawSelector(api, MakeSprite(parent, Bounds { 0.75f, y, 0.24f, 0.09f }), l.strikeTexture,
                                       mouse, Style(), -1);
        // Only the layer whose index was requested takes the request, and the exchange resets it
        // to -1 in the same step, so one request opens one list once. A failed exchange overwrites
        // expected, which is why it is set anew for each layer.
        int expected = i;
        if (openListRequest.compare_exchange_strong(expected, -1))
            page.OpenView(new SlotMachineSelectorView(api, *l.groupSelector, true));
    }
    for (int k = 0; k < 4; ++k)
    {
        const int p = kKnobs[k];
        if (DrawKnob(parent, mouse, p, Bounds { 0.0f, 0.11f + 0.22f * float(k), 0.25f, 0.22f }, GetVoiceMeter(k))
            && modulations != nullptr)
        {
            // Once DrawKnob returns true the parameter becomes a plain value. If that value is
            // exactly 0, strike, pressure and brightness go back to following the voice, while
            // glide stays at 0.
            modulations[p].kind = ModulationDesc::ZERO;
            if (modulations[p].Value() == 0.0 && VoiceKind(p) >= 0)
                modulations[p] = ModulationDesc(VoiceKind(p));
        }
    }
    if (modulations != nullptr)
        DrawKnob(parent, mouse, kGain, Bounds { 0.75f, 0.77f, 0.25f, 0.22f }, float(modulations[kGain].Value()));
    DrawSprite(MakeSprite(parent, Bounds { 0.2425f, 0.11f, 0.0075f, 0.88f }), separatorTexture);
    DrawSprite(MakeSprite(parent, Bounds { 0.75f, 0.11f, 0.0075f, 0.88f }), separatorTexture);
    DrawMainSwitch(parent, mouse);
    DrawSprite(MakeSprite(parent, Bounds { 0.05f, 0.83f, 0.9f, 0.11f }), labelTexture);
}
