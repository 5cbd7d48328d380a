/*
 * Keeps four modulator descriptors in parameters 0..3 and their inputs in parameters 4..19, and
 * carries them between the selector and the patch. Choosing a kind or loading a section replaces a
 * whole descriptor, after which LinkChildren must point its inputs at the parameter table again.
 * In a patch, y entries are values or cables and x entries are times. Wobble descriptors use a
 * table that the module generates once and owns. PostProcess picks the voice kept for display.
 */
#include "modules/notes/ModulatorsModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/notes/PadSynthTable.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using Voice = VoderirFrame::Voice;

struct Item
{
    const char* text;
    int kind;
    const char* saved;
};
// The position is the item number in the list, and OFF stays first because 0 is also the fallback.
// Patches hold the saved name, so changing one breaks its lookup. All kItems rows must be filled,
// or KindOfName would compare against null strings.
const Item kItemTable[ModulatorsModule::kItems] = {
    { "OFF", ModulationDesc::ZERO, "Off" },           { "ADSR", ModulationDesc::ADSR, "ADSR" },
    { "STRIKE", ModulationDesc::STRIKE, "Strike" },   { "PRESSURE", ModulationDesc::PRESSURE, "Pressure" },
    { "BRIGHTNESS", ModulationDesc::BRIGHTNESS, "Brightness" }, { "WOBBLE", ModulationDesc::WOBBLE, "Wobble" },
    { "MUX", ModulationDesc::MUX, "Mux" },            { "SINE", ModulationDesc::SINE, "Sine" },
    { "SAW", ModulationDesc::SAW, "Saw" },            { "SQUARE", ModulationDesc::SQUARE, "Square" },
    { "INVERT", ModulationDesc::INVERT, "Invert" },
};

// Kinds for which Save adds y1 and y2 to y0. The envelope has its own branch there, and the
// remaining kinds store y0 alone.
bool WritesThreeValues(int kind)
{
    switch (kind)
    {
    case ModulationDesc::STRIKE: case ModulationDesc::PRESSURE: case ModulationDesc::BRIGHTNESS:
    case ModulationDesc::WOBBLE: case ModulationDesc::MUX: case ModulationDesc::SINE: case ModulationDesc::SAW:
    case ModulationDesc::SQUARE: case ModulationDesc::INVERT:
        return true;
    default:
        return false;
    }
}

// A cable from a patch is made only from a rack slot and one of its parameters.
bool IsCableEnd(int host, int parameter)
{
    return host >= 0 && host <= VoderirModule::kMaxCableHost && parameter >= 0
           && parameter < VoderirModule::kNumParameters;
}

// The first value of an entry as a float; 0 when it is no finite number.
float FiniteValue(const TreeTextNode& entry)
{
    const float x = entry.GetNumChildren() > 0 ? entry.GetChild(0)->AsFloat() : 0.0f;
    return std::isfinite(x) ? x : 0.0f;
}

}

int ModulatorsModule::ItemOfKind(int kind)
{
    for (int i = 0; i < kItems; ++i)
        if (kItemTable[i].kind == kind)
            return i;
    return 0;
}

int ModulatorsModule::KindOfItem(int item)
{
    return item >= 0 && item < kItems ? kItemTable[item].kind : ModulationDesc::ZERO;
}

const char* ModulatorsModule::ItemText(int item)
{
    return item >= 0 && item < kItems ? kItemTable[item].text : "";
}

// Staccato and cable are answered first because the table, which holds the kinds the list offers,
// lacks them.
const char* ModulatorsModule::SavedName(int kind)
{
    if (kind == ModulationDesc::STACCATO)
        return "Staccato";
    if (kind == ModulationDesc::CABLE)
        return "Sourced";
    for (const Item& item : kItemTable)
        if (item.kind == kind)
            return item.saved;
    return "Off";
}

// Also takes two names that SavedName does not write, Scalar and Sawtooth. Matching is
// case-sensitive, and an unknown name gives ZERO.
int ModulatorsModule::KindOfName(const std::string& name)
{
    if (name == "Scalar")
        return ModulationDesc::ZERO;
    if (name == "Staccato")
        return ModulationDesc::STACCATO;
    if (name == "Sawtooth")
        return ModulationDesc::SAW;
    for (const Item& item : kItemTable)
        if (name == item.saved)
            return item.kind;
    return ModulationDesc::ZERO;
}

float& ModulatorsModule::Field(ModulationDesc& d, int k)
{
    switch (k)
    {
    case 1: return d.low;
    case 2: return d.high;
    case 3: return d.level3;
    default: return d.scale;
    }
}

// There is no time 0: it would alias time1, which is why ReadSection takes x entries from 1 up.
float& ModulatorsModule::Time(ModulationDesc& d, int k)
{
    switch (k)
    {
    case 2: return d.time2;
    case 3: return d.time3;
    default: return d.time1;
    }
}

// The envelope's handles 1 to 3 stand at their own times; the other kinds that have handles use
// fixed places.
float ModulatorsModule::HandleX(const ModulationDesc& d, int k)
{
    switch (d.kind)
    {
    case ModulationDesc::STRIKE: case ModulationDesc::PRESSURE: case ModulationDesc::BRIGHTNESS:
        return k == 1 ? 0.35f : (k == 2 ? 0.65f : -1.0f);
    case ModulationDesc::WOBBLE:
        return k == 0 ? 0.2f : (k == 1 ? 0.5f : (k == 2 ? 0.8f : -1.0f));
    case ModulationDesc::SINE: case ModulationDesc::SAW: case ModulationDesc::SQUARE:
        return k == 0 ? 0.2f : (k == 1 ? 0.5f : (k == 2 ? 0.8f : -1.0f));
    case ModulationDesc::MUX:
        return k == 0 ? 0.5f : (k == 1 ? 0.8f : -1.0f);
    case ModulationDesc::INVERT:
        return k == 1 ? 0.8f : -1.0f;
    case ModulationDesc::ADSR:
        return k == 0 ? 0.0f : (k == 1 ? d.time1 : (k == 2 ? d.time2 : d.time3));
    default:
        return -1.0f;
    }
}

// Expects a handle that HandleX places: for a missing one it can still return a text, such as MAX
// for handle 3 of STRIKE.
const char* ModulatorsModule::HandleLabel(int kind, int k)
{
    switch (kind)
    {
    case ModulationDesc::STRIKE: case ModulationDesc::PRESSURE: case ModulationDesc::BRIGHTNESS:
        return k == 1 ? "MIN" : "MAX";
    case ModulationDesc::WOBBLE:
        return k == 0 ? "DEPTH" : (k == 1 ? "FREQ" : "MID");
    case ModulationDesc::SINE: case ModulationDesc::SAW: case ModulationDesc::SQUARE:
        return k == 0 ? "FREQ" : (k == 1 ? "MIN" : "MAX");
    case ModulationDesc::MUX:
        return k == 0 ? "A" : "B";
    case ModulationDesc::INVERT:
        return "INV";
    case ModulationDesc::ADSR:
        return k == 0 ? "0" : (k == 1 ? "A" : (k == 2 ? "D" : "S"));
    default:
        return "";
    }
}

int ModulatorsModule::Selector::SelectedIndex()
{
    const ModulationDesc* table = module.GetModulations();
    return table != nullptr ? ItemOfKind(table[index].kind) : 0;
}

void ModulatorsModule::Selector::DoAction(int item)
{
    ModulationDesc* table = module.GetModulations();
    if (table == nullptr || item < 0 || item >= kItems)
        return;
    // The fresh descriptor drops the row's old values, and its inputs are cleared with it: row 2
    // resets parameters from 12 on. Linking comes last because the new descriptor does not yet
    // point at them.
    table[index] = module.Fresh(KindOfItem(item));
    for (int k = 0; k < ModulationDesc::numChildren; ++k)
        table[SubParameter(index, k)] = ModulationDesc(ModulationDesc::NONE);
    module.LinkChildren();
}

ModulatorsModule::ModulatorsModule(ModuleAPI& moduleApi, const LoadData& data)
    : VoderirModule(moduleApi, 2), wobble(new double[ModulationDesc::wobbleTableLength]())
{
    for (Texture*& t : labels)
        t = api.CreateTexture(1);
    rowTexture = api.CreateTexture(1);
    selectorGrey = Style().flat ? 0.15f : 0.4f;
    {
        // The table must be filled before the wobble descriptor below is given its address. The
        // braces free the generator as soon as it is done.
        PadSynthTable generator;
        generator.Generate(172.265625, { { 1.0f, 0.001f, 1200.0f } }, 1.0, 1.0, wobble.get());
    }
    for (int m = 0; m < kModulators; ++m)
        selectors[m] = std::make_unique<Selector>(*this, m);
    if (modulations != nullptr)
    {
        modulations[0] = Fresh(ModulationDesc::STRIKE);
        modulations[1] = Fresh(ModulationDesc::PRESSURE);
        modulations[2] = Fresh(ModulationDesc::BRIGHTNESS);
        modulations[3] = Fresh(ModulationDesc::WOBBLE);
        for (int i = SubParameter(0, 0); i <= SubParameter(3, 3); ++i)
            modulations[i] = ModulationDesc(ModulationDesc::NONE);
        LinkChildren();
    }
    for (int i = 0; i < kModulators; ++i)
        api.SetParameterFlags(0, i, 2);
    for (int i = SubParameter(0, 0); i <= SubParameter(3, 3); ++i)
        api.SetParameterFlags(0, i, 6);
    for (Texture*& t : captions)
        t = api.CreateTexture(1);
    // Comes last, so that stored settings replace the defaults above instead of being overwritten
    // by them.
    RestoreState(data);
}

ModulatorsModule::~ModulatorsModule() = default;

// A wobble descriptor is given the raw address of this module's table, so the module has to
// outlive its use.
ModulationDesc ModulatorsModule::Fresh(int kind) const
{
    return kind == ModulationDesc::WOBBLE ? ModulationDesc(kind, wobble.get()) : ModulationDesc(kind);
}

// The children are addresses inside the parameter table, those of row 1 starting at entry 8. Run
// this after any descriptor in 0..3 has been replaced.
void ModulatorsModule::LinkChildren()
{
    if (modulations == nullptr)
        return;
    for (int m = 0; m < kModulators; ++m)
        for (int k = 0; k < ModulationDesc::numChildren; ++k)
            modulations[m].children[k] = &modulations[SubParameter(m, k)];
}

// Each row is written, even one that is off, because Load assigns sections by their order and not
// by the number in their name. An envelope yields y0, x1, y1, x2, y2, x3, y3.
bool ModulatorsModule::Save(ByteBuffer& writer, FileTree*)
{
    if (modulations == nullptr)
        return true;
    for (int m = 0; m < kModulators; ++m)
    {
        ModulationDesc& d = modulations[m];
        writer.AppendString(("m" + std::to_string(m) + " : Modulator\n{\n").c_str());
        writer.AppendKeyString("kind : ", SavedName(d.kind), true);
        auto value = [&](int k) {
            const std::string key = "y" + std::to_string(k);
            // A cabled input is stored as its source in place of the value, so the field's own
            // number is not kept.
            const CableSource source = api.FindCableSource(modulations[SubParameter(m, k)]);
            if (source.host >= 0 && source.parameter >= 0)
            {
                writer.AppendString((key + " : Cable\n{\n").c_str());
                writer.AppendKeyInt("host : ", source.host, true);
                writer.AppendKeyInt("parameter : ", source.parameter, true);
                writer.AppendString("}\n");
            }
            else
                writer.AppendKeyFloat((key + " : ").c_str(), Field(d, k), true);
        };
        auto time = [&](int k) { writer.AppendKeyFloat(("x" + std::to_string(k) + " : ").c_str(), Time(d, k), true); };
        value(0);
        if (d.kind == ModulationDesc::ADSR)
            for (int k = 1; k <= 3; ++k)
            {
                time(k);
                value(k);
            }
        else if (WritesThreeValues(d.kind))
        {
            value(1);
            value(2);
        }
        writer.AppendString("}\n");
    }
    return true;
}

bool ModulatorsModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    int m = 0;
    // The first four Modulator sections fill rows 0 to 3 and further ones are ignored. A section
    // without a usable kind leaves its row as it was but still uses up the row number.
    for (const auto& child : data.tree->children)
        if (child->value == "Modulator" && m < kModulators)
            ReadSection(*child, m++);
    LinkChildren();
    return true;
}

void ModulatorsModule::ReadSection(const TreeTextNode& section, int m)
{
    const TreeTextNode* kind = section.FindChild("kind");
    if (modulations == nullptr || kind == nullptr || kind->GetNumChildren() != 1)
        return;
    ModulationDesc& d = modulations[m];
    // Starting from the defaults lets a missing entry keep the kind's own value.
    d = Fresh(KindOfName(kind->GetChild(0)->GetText(false)));
    for (const auto& entry : section.children)
    {
        const std::string& key = entry->name;
        if (key.size() != 2 || key[1] < '0' || key[1] > '3')
            continue;
        const int k = key[1] - '0';
        if (key[0] == 'y')
        {
            if (entry->value == "Cable")
            {
                // A missing end reads as -1 and fails the test, and the input then becomes 0
                // instead of the default. A good one, such as y2 in row 1, is connected to
                // parameter 10.
                const int host = entry->GetInt("host", -1), parameter = entry->GetInt("parameter", -1);
                if (IsCableEnd(host, parameter))
                {
                    api.Connect(host, parameter, api.GetHost().id, SubParameter(m, k));
                    continue;
                }
                Field(d, k) = 0.0f;
                continue;
            }
            Field(d, k) = FiniteValue(*entry);
        }
        else if (key[0] == 'x' && k >= 1)
            Time(d, k) = FiniteValue(*entry);
    }
}

void ModulatorsModule::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
}

void ModulatorsModule::PostProcess(const VoderirFrame* result)
{
    const Voice* loudest = nullptr;
    float best = 0.0f;
    for (int i = 0; result != nullptr && i < result->voices.LiveCount(); ++i)
    {
        const Voice& v = result->voices.voices[i];
        // Levels below 1 count as 1 and ties keep the earlier voice: of 0.2 and 0.8 the first
        // stays, until a 1.5 beats it.
        const float level = std::max(v.Level(), 1.0f);
        if (loudest == nullptr || level > best)
        {
            loudest = &v;
            best = level;
        }
    }
    // Copied, so the display does not point into the frame; a null or empty result gives a blank
    // voice.
    displayVoice = loudest != nullptr ? *loudest : Voice {};
    // Age counts blocks of 128 samples from 1: age 3 at 48000 Hz gives 2 * 128 / 48000 s, about
    // 5.33 ms. Until a rate is set the time stays 0 and the division is skipped.
    elapsedMs = sampleRate > 0.0 ? float((double(displayVoice.age) - 1.0) * 128.0 / sampleRate * 1000.0) : 0.0f;
}

bool ModulatorsModule::ParameterChanged(int i)
{
    Texture* t = GetParameterTexture(i);
    // Asks for painting only while the texture is still blank, since the label does not depend on
    // the parameter's value.
    return t != nullptr && t->IsEmpty();
}

void ModulatorsModule::DrawParameter(int, Texture* tex, bool focused)
{
    if (tex == nullptr)
        return;
    tex->Clear();
    tex->DrawKnobLabel(focused ? 1 : 0, false, Style(), nullptr);
}

PanelAppearance ModulatorsModule::Apperance()
{
    PanelAppearance a;
    a.width = 3.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}

