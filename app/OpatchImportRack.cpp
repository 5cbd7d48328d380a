// Older patches: a fixed rack of gains, pitch shift, sustain, note processors, an instrument and
// its effects, rebuilt as this rack's default chains with the named modules in fixed slots.
#include "app/OpatchImport.h"
#include "app/StrandelInterface.h"
#include "app/ValueTreeAccess.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/SafeText.h"

#include <algorithm>
#include <cmath>

namespace
{
// The note chain may use slots 7 to 11; slot 12 already holds the Chain that heads the next
// column.
constexpr int kMixerSlot = 26, kTransposerSlot = 7, kLastNoteSlot = 11;
// The transposer's semitone, octave and on/off switch parameters; the sustain amount.
constexpr int kTransposeSemitones = 1, kTransposeOctaves = 3, kTransposeSwitch = 7, kSustainAmount = 0;

std::string Text(const juce::String& s)
{
    return s.toStdString();
}

// Writes a plain value into the slot's edited descriptor, limited to 0..1 (NaN counts as 0).
void SetEditedValue(VoderirPlayer& player, int slot, int parameter, float value)
{
    // std::clamp would pass NaN through, so values that are not finite are settled first: positive
    // infinity becomes 1, negative infinity and NaN become 0.
    if (!std::isfinite(value))
        value = value > 0.0f ? 1.0f : 0.0f;
    player.GetRenderModulations(slot)[parameter].SetValue(std::clamp(value, 0.0f, 1.0f));
}

// A key naming one of the older rack's modules, its state under key + "-state"; wide keys are
// kept in their 64-bit form.
struct NamedModule
{
    const char* key;
    bool wide;
};
constexpr NamedModule kMidiMachines[] = { { "midimachine1", false }, { "midimachine2", false }, { "midimachine3", false } };
constexpr NamedModule kInstrument { "instrument", true }, kInstrumentEffect { "instrument-effect", true };
// The modules of fixed places: slot, column and position in the rebuilt rack.
struct FixedModule
{
    NamedModule named;
    int slot, column, position;
};
// The position is the slot's distance from the head of its column, 12 for column 1 and 26 for
// column 3: slot 14 sits at position 2, slot 31 at position 5.
constexpr FixedModule kFixedModules[] = {
    { { "stomp-effect", true }, 13, 1, 1 },   { { "amp", true }, 14, 1, 2 },
    { { "amp-effect", true }, 15, 1, 3 },     { { "amp-cabinet", false }, 16, 1, 4 },
    { { "master-effect", true }, 28, 3, 2 },  { { "reverb-cabinet", false }, 29, 3, 3 },
    { { "reverb", false }, 31, 3, 5 },
};

juce::String TypeOf(const juce::ValueTree& tree, const NamedModule& named)
{
    return (named.wide ? ReadValueTreeString64 : ReadValueTreeString)(tree, named.key, {});
}

juce::String StateOf(const juce::ValueTree& tree, const NamedModule& named)
{
    return (named.wide ? ReadValueTreeString64 : ReadValueTreeString)(tree, juce::String(named.key) + "-state", {});
}

// With a gain and share of 0.5 each, the product 0.25 has the root 0.5, which gives 0.35. A
// negative or NaN product counts as 0, since the root of either would be NaN.
float MixerLevel(double gain, double share)
{
    const float product = float(gain) * float(share);
    return std::sqrt(std::isnan(product) ? 0.0f : std::max(0.0f, product)) * 0.7f;
}
} // namespace

// Walks the same tables as ImportOPatchXml, so a module added to them is covered in both places.
// The built-ins that the import creates by a fixed name are not listed.
std::vector<std::string> opatch::ModuleTypes(const juce::XmlElement& document)
{
    const auto tree = juce::ValueTree::fromXml(document);
    std::vector<std::string> types;
    const auto add = [&](const NamedModule& named) {
        if (const auto type = TypeOf(tree, named); type.isNotEmpty())
            types.push_back(Text(type));
    };
    for (const auto& named : kMidiMachines)
        add(named);
    add(kInstrument);
    add(kInstrumentEffect);
    for (const auto& fixed : kFixedModules)
        add(fixed.named);
    return types;
}

std::string StrandelInterface::ImportOPatch(std::string& message, const std::string& path)
{
    const juce::File file(strandel::TextFromBytes(path));
    // Null stands both for a missing file and for one that ReadDocument refused; ImportReadOPatch
    // tells them apart by testing the file again.
    const auto document = file.existsAsFile() ? opatch::ReadDocument(file) : nullptr;
    return ImportReadOPatch(message, path, document.get());
}

// Both failures return before ImportOPatchXml is called, so the rack is not touched by them.
std::string StrandelInterface::ImportReadOPatch(std::string& message, const std::string& path,
                                                const juce::XmlElement* document)
{
    Log("Load Patch: ");
    if (!juce::File(strandel::TextFromBytes(path)).existsAsFile())
        return message = opatch::kNotFound;
    if (document == nullptr)
        return message = opatch::kUnreadable;
    return ImportOPatchXml(message, path, document);
}

// Creates one module with its decoded state and answers whether the slot now holds it. A failure
// is appended to message instead of ending the import, so the remaining modules still get their
// turn.
bool StrandelInterface::AddImportedModule(int slot, const std::string& type, const std::string& state,
                                          std::string& message)
{
    // An empty type means the patch names no such module. The keyboard already has its fixed place
    // in slot 33.
    if (type.empty() || type == "Keyboard")
        return false;
    juce::MemoryBlock bytes;
    const bool hasState = opatch::DecodeState(strandel::TextFromBytes(state), bytes);
    // Only points into bytes, so both have to stay in scope until CreateModule returns.
    ByteRange range;
    if (hasState)
    {
        range.begin = static_cast<const uint8_t*>(bytes.getData());
        range.end = range.begin + bytes.getSize();
    }
    LoadData data;
    // A state that is absent or cannot be decoded is passed as null, and the module is created
    // without it.
    data.bytes = hasState ? &range : nullptr;
    std::string error;
    CreateModule(error, slot, type, data, false);
    if (!error.empty())
        message += error + ". ";
    if (!message.empty() && hostModuleApi != nullptr && hostModuleApi->IsVerbose())
        hostModuleApi->Log(type + ": " + message + "\n", true);
    // Placed when this module's own creation went through, whatever earlier modules reported.
    auto* player = GetEngine().GetPlayer(0);
    // An empty error alone does not prove a module is there: CreateModule also answers so when no
    // processor came out of the load, leaving hostId at 0.
    return error.empty() && player != nullptr && player->GetSlotInfo(slot)->hostId.load() != 0;
}

// Creates the fixed modules, then the note chain, then the modules of fixed places, and arranges
// their ids in a local layout tree that replaces the player's at the end. The answer is the
// collected errors of the imported modules, empty when there were none.
std::string StrandelInterface::ImportOPatchXml(std::string& message, const std::string& path,
                                               const juce::XmlElement* document)
{
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return message = "No host";
    BuildDefaultPatch(path);
    if (document == nullptr)
        return message = opatch::kNoDocument;

    auto tree = juce::ValueTree::fromXml(*document);
    const double instrumentGain = ReadValueTreeDouble(tree, "instrument-gain", 0.5);
    const double ampGain = ReadValueTreeDouble(tree, "amp-gain", 0.5);
    const double masterMix = ReadValueTreeDouble(tree, "master-mix", 0.5);
    message.clear();

    const LoadData none;
    // Errors of the fixed modules are dropped; one that fails shows only in its id being 0.
    const auto createFixed = [&](int slot, const char* type) {
        std::string ignored;
        CreateModule(ignored, slot, type, none, false);
    };
    const auto id = [&](int slot) { return player->GetSlotInfo(slot)->hostId.load(); };

    RackLayoutNode root;
    for (const auto& [slot, type] : { std::pair<int, const char*> { 34, "Patch Settings" }, { 33, "Keyboard" },
                                      { 1, "Strandel 3" }, { 5, "Chain" }, { 12, "Chain" }, { 19, "Chain" },
                                      { kMixerSlot, "Mixer" }, { 27, "Chain" } })
        createFixed(slot, type);
    root.SetChild(0, id(1));
    RackLayoutNode* columns[4];
    for (auto*& column : columns)
        column = &root.InsertChild(root.GetNumChildren());
    columns[0]->SetChild(0, id(5));
    columns[1]->SetChild(0, id(12));
    columns[2]->SetChild(0, id(19));
    columns[3]->SetChild(0, id(kMixerSlot));
    columns[3]->SetChild(1, id(27));

    if (id(kMixerSlot) != 0)
    {
        // The two levels share the mix: a master-mix of 1 gives the amp level 0, and a master-mix
        // of 0 does the same to the instrument.
        SetEditedValue(*player, kMixerSlot, 0, MixerLevel(instrumentGain, masterMix));
        SetEditedValue(*player, kMixerSlot, 1, MixerLevel(ampGain, 1.0 - masterMix));
    }

    createFixed(6, "Dynamics");
    columns[0]->SetChild(1, id(6));

    auto& first = *columns[0];
    const auto add = [&](int slot, const NamedModule& named) {
        return AddImportedModule(slot, Text(TypeOf(tree, named)), Text(StateOf(tree, named)), message);
    };
    const auto addBuiltIn = [&](int slot, const char* type) { return AddImportedModule(slot, type, {}, message); };
    // The next free slot of the note chain. A slot's position in the first column is the slot
    // minus 5: the Chain in 5 and Dynamics in 6 take positions 0 and 1, so the transposer's slot 7
    // gets position 2.
    int next = kTransposerSlot;

    const int shift = ReadValueTreeInt(tree, "pitch-shift", 0);
    if (shift != 0 && addBuiltIn(kTransposerSlot, "Transposer"))
    {
        // Division truncates toward zero, so both parts keep the sign of the shift. 14 is one
        // octave and two semitones, giving 0.75 and about 0.583; -14 gives 0.25 and about 0.417.
        // Shifts of three octaves or more are limited at the ends of the range.
        SetEditedValue(*player, kTransposerSlot, kTransposeOctaves, float(shift / 12) * 0.25f + 0.5f);
        SetEditedValue(*player, kTransposerSlot, kTransposeSemitones, float(shift % 12) / 24.0f + 0.5f);
        SetEditedValue(*player, kTransposerSlot, kTransposeSwitch, 1.0f);
        WriteValueTreeInt(tree, "pitch-shift", 0);
        next = kTransposerSlot + 1;
        first.SetChild(2, id(kTransposerSlot));
    }

    const int sustain = ReadValueTreeInt(tree, "sustain", 0);
    if (sustain > 0 && addBuiltIn(next, "Sustain"))
    {
        // A sustain of 40 becomes 0.4; anything above 100 is limited to 1.
        SetEditedValue(*player, next, kSustainAmount, float(sustain) / 100.0f);
        WriteValueTreeInt(tree, "sustain", 0);
        first.SetChild(next - 5, id(next));
        ++next;
    }

    bool instrumentRoom = true;
    for (const auto& named : kMidiMachines)
    {
        const int slot = next;
        if (add(slot, named))
        {
            first.SetChild(slot - 5, id(slot));
            ++next;
            // With a transposer, a sustain and three machines, the last machine takes slot 11 and
            // the instrument and its effect are left out.
            instrumentRoom = slot < kLastNoteSlot;
        }
    }

    if (instrumentRoom)
    {
        if (add(next, kInstrument))
            first.SetChild(next - 5, id(next));
        // An instrument in slot 11 leaves no slot for its effect. Otherwise the effect goes one
        // slot further, even when no instrument was placed.
        if (next <= 10)
        {
            ++next;
            if (add(next, kInstrumentEffect))
                first.SetChild(next - 5, id(next));
        }
    }

    for (const auto& f : kFixedModules)
        if (add(f.slot, f.named))
            columns[f.column]->SetChild(f.position, id(f.slot));

    // Copied only when complete, and before PublishLayout, which would otherwise put out the
    // previous arrangement.
    player->GetLayout().CopyFrom(root);
    player->PublishLayout();
    return message;
}
