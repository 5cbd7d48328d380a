/*
 * Fills the engine's numbered plug-in lists from fixed tables of built-in modules, skin files,
 * saved scan results and SFZ banks. BuildPluginList runs the steps, and their order matters:
 * Append, through which the entries pass, keeps them in the order they were added. Scan results
 * are first gathered and sorted in a list of their own, then spread over instruments and effects.
 * An entry is known by its identifier and unique id, so adding it again updates it where it
 * stands.
 */
#include "modules/framework/PluginCatalogue.h"
#include "modules/framework/FolderWalk.h"

#include "app/OpatchImport.h"
#include "app/UserDataFolder.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/BuiltInEffectRows.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/ModuleAPI.h"

#include <stdexcept>

namespace
{
// Positions passed to the engine's GetPluginList; a changed number sends the entries to another
// list.
enum Lists { instruments = 0, effects = 1, noteModules = 2, halvardLine = 3, modInstruments = 6, controllers = 9 };

void Log(ModuleAPI& api, const juce::String& text) { api.Log(text.toStdString(), true); }

// The list's own add puts new entries first; the catalogue keeps insertion order, an entry with
// the identifier and unique id of an existing one replacing it in place.
void Append(juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& added)
{
    // Works on a copy and refills the list at the end. New entries join the copy as the loop runs,
    // so duplicates within one batch also collapse, the later one winning.
    auto types = list.getTypes();
    for (const auto& d : added)
    {
        bool replaced = false;
        for (auto& t : types)
            if (t.isDuplicateOf(d))
            {
                t = d;
                replaced = true;
                break;
            }
        if (!replaced)
            types.add(d);
    }
    list.clear();
    // Runs from last to first because addType inserts at the front: A, B, C go in as C, B, A and
    // read A, B, C again.
    for (int i = types.size(); --i >= 0;)
        list.addType(types.getReference(i));
}

void Append(juce::KnownPluginList& list, const juce::PluginDescription& d) { Append(list, juce::Array { d }); }

// The name doubles as the identifier and the unique id stays 0, so two such entries with the same
// name in one list become one.
juce::PluginDescription Entry(const juce::String& name, const juce::String& help)
{
    juce::PluginDescription d;
    d.name = name;
    d.fileOrIdentifier = name;
    d.descriptiveName = help;
    return d;
}

// Months count from 0: these are 1 February of each year, 01:01 local time.
juce::PluginDescription BuiltIn(const juce::String& name, const juce::String& manufacturer, const juce::String& help,
                                int year)
{
    juce::PluginDescription d;
    d.name = name;
    d.fileOrIdentifier = name;
    d.descriptiveName = help;
    d.pluginFormatName = "Built-in";
    // The category starts with VELMORA whatever manufacturer holds, so the MDA and AKAI entries
    // fall under it too.
    d.category = "VELMORA/" + name;
    d.manufacturerName = manufacturer;
    d.version = "1.0";
    d.lastFileModTime = juce::Time(year, 1, 1, 1, 1, 0, 0, true);
    // False even for the synths: BuildPluginList names their list itself and reads this flag for
    // scan results only.
    d.isInstrument = false;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    return d;
}

void AddEffectEntry(juce::KnownPluginList& list, const juce::String& name, const juce::String& help)
{
    Append(list, BuiltIn(name, "VELMORA", help, 2015));
}

juce::File DataSubFolder(const char* name) { return juce::File(juce::String(GetUserDataFolder())).getChildFile(name); }

// Compares the start of the name, case included; ReadPluginListFiles leaves out scan results that
// match.
bool IsOwnEdition(const juce::String& name)
{
    for (const char* prefix : { "Strandel", "Grumbel", "Corvane", "Fiorel", "Tessaly" })
        if (name.startsWith(prefix))
            return true;
    return false;
}
}

void AddBuiltInDescription(juce::KnownPluginList& list, const juce::String& name, const juce::String& manufacturer,
                           const juce::String& help)
{
    Append(list, BuiltIn(name, manufacturer, help, 2021));
}

void AddBuiltInDescriptions(juce::KnownPluginList& list)
{
    static const char* const entries[][2] = {
        { "Dynamics", "Compress and/or Hold Pressure" },
        { "Legato", "Make notes connect into legato transitions" },
        { "Chromatic", "Don't bend notes, for pianos/organs" },
        { "Sustainer", "Infinite sustian, Piano-like sustain and freeze chords" },
        { "Transposer", "Transpose notes in octaves, semitones and cents" },
        { "Modulators", "General purpose modulations can be wired to almost anything" },
        { "Gain", "" },
        { "Looper", "MIDI domain Looper" },
        { "Bass Filter", "Only pass through bass notes" },
        { "Pitch Filter", "Only pass through notes within a pitch range" },
        { "Scale Filter", "Only pass through notes within a scale" },
        { "Strike Filter", "Only pass through notes with high strikes" },
        { "Vibrato", nullptr }, { "Retuning", nullptr }, { "Sequencer", nullptr }, { "Arpeggiator", nullptr },
        { "Shredder", nullptr }, { "MIDI Device", nullptr }, { "MIDI Output", nullptr }, { "Poly Tuner", nullptr },
        { "XY Pad", nullptr }, { "Chord Wheel", nullptr }, { "MIDI Troubleshooter", nullptr },
    };
    juce::Array<juce::PluginDescription> added;
    // A null help text falls back to the name, while an empty one stays empty: "Vibrato" is
    // described as "Vibrato", "Gain" by nothing.
    for (const auto& e : entries)
        added.add(Entry(e[0], e[1] != nullptr ? e[1] : e[0]));
    Append(list, added);
}

void ReadPluginListFiles(juce::KnownPluginList& list, const juce::String& pattern)
{
    const auto folder = DataSubFolder("Plugins");
    if (!folder.isDirectory())
        return;
    // Taken before the loop, so names are compared with what the list held before this call, not
    // within the batch. BuildPluginList reads the VST3 results first, so a VST result of the same
    // name is left out.
    const auto before = list.getTypes();
    juce::Array<juce::PluginDescription> added;
    for (const auto& entry : WalkFolder(folder, pattern, juce::File::findFiles))
    {
        const auto file = entry.getFile();
        // The size is checked before the text is loaded, which bounds the memory one file can take
        // to 1 MiB on disk.
        if (file.getSize() > 1 << 20)
            continue; // no result file is that large
        const juce::String text = file.loadFileAsString();
        if (!opatch::NestingIsShallow(text))
            continue; // the XML parser recurses once per level
        juce::XmlDocument document(text);
        const auto xml = document.getDocumentElement();
        // A reported parse error rejects the file even when the parser returned an element.
        if (xml == nullptr || document.getLastParseError().isNotEmpty())
            continue;
        juce::PluginDescription d;
        if (!d.loadFromXml(*xml))
            continue;
        bool known = false;
        for (const auto& b : before)
            known = known || b.name == d.name;
        if (known || IsOwnEdition(d.name))
            continue;
        // A file directly in the folder is grouped under its maker: VST3_a.txt from Acme gives
        // "ACME/VST3_a.txt". A path that already contains '/', or an entry without a maker, uses
        // the relative path alone.
        const auto relative = file.getRelativePathFrom(folder);
        if (relative.containsChar('/') || d.manufacturerName.isEmpty())
            d.category = relative;
        else
            d.category = d.manufacturerName.toUpperCase() + "/" + relative;
        // Replaces the description read from the file with the maker's name.
        d.descriptiveName = d.manufacturerName.toUpperCase();
        added.add(d);
    }
    Append(list, added);
}

void ScanSfzBanks(juce::KnownPluginList& list, ModuleAPI& api)
{
    const auto folder = DataSubFolder("Instruments");
    if (!folder.isDirectory())
        return;
    Log(api, "Loading SFZ samplebanks from: " + folder.getFullPathName());
    int count = 0;
    juce::Array<juce::PluginDescription> added;
    for (const auto& entry : WalkFolder(folder, "*.sfz", juce::File::findFiles))
    {
        // Compares before it counts up, so exactly kMaxSfzBanks banks are taken and the next one
        // ends the loop.
        if (count++ >= kMaxSfzBanks)
            break;
        const auto file = entry.getFile();
        Log(api, "  - " + file.getFileNameWithoutExtension());
        // The identifier is the bare file name without its folder, so banks with equal file names
        // share one entry.
        added.add(Entry(file.getFileName(), file.getFileName()));
    }
    // Added in one call, since each Append rebuilds the whole list.
    Append(list, added);
}

void BuildPluginList(ModuleAPI& api, VoderirEngine& engine)
{
    auto list = [&](int i) -> juce::KnownPluginList& { return engine.GetPluginList(i); };
    // List 3 is not emptied here; its entries come back below under the same identifiers, so
    // Append replaces them in place.
    for (int i : { 9, 0, 1, 4, 5, 2, 6, 7, 8 })
        list(i).clear();

    AddBuiltInDescription(list(controllers), "BEHRINGER FCB1010", "Behringer", "");
    AddBuiltInDescription(list(controllers), "AKAI PRO FIRE", "AKAI", "");
    AddBuiltInDescriptions(list(noteModules));

    AddBuiltInDescription(list(instruments), "Test Synth", "VELMORA", "");
    for (const char* synth : { "MDA E-Piano", "MDA Piano", "JX10 AM Synth", "DX10 FM Synth" })
        AddBuiltInDescription(list(instruments), synth, "MDA",
                              "A synthesis engine after the open MDA plug-in collection");
    for (const char* effect : { "Halvard Expressor", "DoridArav", "Cabinet" })
        AddEffectEntry(list(effects), effect, effect);

    for (const char* mod : { "Sax MOD", "Trombone MOD", "Horn MOD", "Bassoon MOD", "Clarinet MOD", "E-Piano MOD" })
        AddBuiltInDescription(list(modInstruments), mod, "Velmora", "");
    static const char* const line[][2] = {
        { "Halvard Sustainer", "Sustain without compression" }, { "Halvard Compressor", "Compression without artifacts" },
        { "Harmonics", "Direct harmonic access." },                { "Bow MOD", "Bowy." },
        { "Halvard Freezer", "Not available yet" },               { "Halvard Transposer", "Poly pitch shifting" },
        { "Halvard Drop", "Pitch Shift without artifacts" },      { "Whammy", "Poly pitch shifting" },
        { "Halvard Swell", "" },                                  { "Halvard Chorus", "" },
    };
    for (const auto& e : line)
        AddBuiltInDescription(list(halvardLine), e[0], "Velmora", e[1]);

    // Unlike a BuiltIn entry, this one carries "Reverb" as its format name, so code that looks for
    // "Built-in" does not match it.
    juce::PluginDescription reverb;
    reverb.name = reverb.descriptiveName = reverb.pluginFormatName = reverb.fileOrIdentifier = "Reverb";
    reverb.category = "VELMORA/Reverb";
    reverb.manufacturerName = "VELMORA";
    reverb.version = "1.0";
    reverb.lastFileModTime = juce::Time(2016, 1, 1, 1, 1, 0, 0, true);
    reverb.numInputChannels = reverb.numOutputChannels = 2;
    Append(list(effects), reverb);
    AddEffectEntry(list(effects), "Delay", "Digital Delay");
    // Rows rather than factory patches: a row fills any chain member, a patch only its own rack.
    for (const char* effect : kRowOnlyEffects)
        AddEffectEntry(list(effects), effect, effect);
    AddEffectEntry(list(effects), "Backing Track", "Backing Track");
    Append(list(effects), Entry("...", "..."));

    Log(api, "Reading Skins");
    // A null tree skips the skins and the build goes on.
    if (auto skins = OpenFileTree("Skins", false, true))
    {
        std::vector<std::string> files;
        skins->ListFiles(files, true, "*.skin");
        for (const auto& name : files)
        {
            const juce::String path = juce::String(skins->GetRelativePath()) + "/" + juce::String(name);
            juce::PluginDescription d;
            d.fileOrIdentifier = path;
            d.pluginFormatName = "Skin";
            // Cuts six characters in front and five behind: "Skins/Blue.skin" is named "Blue". The
            // identifier keeps the whole path.
            d.name = d.descriptiveName = path.substring(6, path.length() - 5);
            Append(list(effects), d);
        }
    }

    Log(api, "Reading plugins List");
    try
    {
        // A separate list lets the sort order the scan results without moving the built-in
        // entries, and limits the known-name test to other scan results: one that shares a
        // built-in's name is still read.
        juce::KnownPluginList scanned;
        ReadPluginListFiles(scanned, "VST3_*.txt");
        ReadPluginListFiles(scanned, "VST_*.txt");
        scanned.sort(juce::KnownPluginList::sortAlphabetically, true);
        for (const auto& d : scanned.getTypes())
            Append(list(d.isInstrument ? instruments : effects), d);
    }
    catch (const std::exception& e)
    {
        // An exception ends the reading of scan results, but entries already appended stay and the
        // SFZ banks are still added.
        Log(api, "Error while building list of plugins!");
        Log(api, juce::String(e.what()).isNotEmpty() ? juce::String(e.what()) : juce::String("Unknown exception"));
    }
    Log(api, "  - SFZ samplebanks");
    // Runs last, so new banks follow the built-in and scanned instruments.
    ScanSfzBanks(list(instruments), api);
}

// Opens the insertion-order add to other files, as Append itself is local to this one; entries
// that match an existing one replace it here too.
void AppendPluginsInOrder(juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& added)
{
    Append(list, added);
}
