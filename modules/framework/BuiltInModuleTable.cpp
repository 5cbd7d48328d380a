// The name tables of the built-in modules. Each row is one line: its names, how they compare
// and a maker; a row without maker names a module this build does not contain yet.
#include "modules/framework/ModuleFactory.h"

#include "engine/VoderirEngine.h"
#include "modules/framework/ChainModule.h"
#include "modules/framework/CodeProcessor.h"
#include "modules/framework/LoadData.h"
#include "modules/effects/DoridAravModule.h"
#include "modules/looper/LooperProcessors.h"
#include "modules/effects/GainProcessor.h"
#include "modules/effects/MediaProcessors.h"
#include "modules/effects/MicrophoneProcessor.h"
#include "modules/effects/MixerProcessor.h"
#include "modules/effects/OverdriveProcessor.h"
#include "modules/effects/convolution/ReverbModule.h"
#include "modules/effects/halvard/HalvardExpressorModule.h"
#include "modules/effects/atk/TubeAmpProcessor.h"
#include "modules/effects/halvard/HalvardAmpProcessor.h"
#include "modules/effects/halvard/HalvardToneProcessors.h"
#include "modules/effects/PolyTunerProcessor.h"
#include "modules/effects/LatencyMeasureProcessor.h"
#include "modules/effects/SoundstageProcessor.h"
#include "modules/effects/SpectrumProcessor.h"
#include "modules/effects/RecordWavProcessor.h"
#include "modules/effects/atk/ChorusProcessor.h"
#include "modules/effects/atk/DelayProcessor.h"
#include "modules/effects/atk/FlangerProcessor.h"
#include "modules/midi/MIDIInputProcessors.h"
#include "modules/midi/MIDIOutputProcessor.h"
#include "modules/notes/BassFilterProcessor.h"
#include "modules/notes/ChordWheelProcessor.h"
#include "modules/notes/ChromaticProcessor.h"
#include "modules/notes/DynamicsProcessor.h"
#include "modules/notes/GridModuleProcessors.h"
#include "modules/notes/LegatoProcessor.h"
#include "modules/notes/ModulationSourceProcessors.h"
#include "modules/notes/NoteFilterProcessors.h"
#include "modules/notes/RetuningProcessors.h"
#include "modules/notes/SustainProcessor.h"
#include "modules/notes/TransposeProcessor.h"
#include "modules/notes/VibratoProcessor.h"
#include "modules/samplers/AllNotesProcessor.h"
#include "modules/samplers/RipperProcessor.h"
#include "modules/samplers/SFZSamplerProcessor.h"
#include "modules/synths/DX10Processor.h"
#include "modules/synths/JX10Processor.h"
#include "modules/synths/LadderFilterProcessors.h"
#include "modules/synths/PianoSynths.h"
#include "modules/synths/ROAM2Processor.h"
#include "modules/synths/StringsProcessor.h"
#include "tracker/modules/BaseTrackerProcessors.h"
#include "tracker/modules/HexGuitarProcessor.h"
#include "tracker/modules/Strandel2Processor.h"
#include "modules/midi/MIDITroubleshootModule.h"
#include "modules/midi/NetworkModule.h"
#include "ui/patches/PatchSettingsProcessor.h"

#include <iterator>

namespace
{
using Maker = VSTHostProcessor* (*)(const BuiltInArguments&);
// With exact, "gain" does not find the "Gain" row; with anyCase, "bass filter" does find "Bass
// Filter". Both compare whole names, so extra text such as "Gain 2" fails under either. The rule
// belongs to the row and covers both of its names.
enum Match { exact, anyCase };

// The tables fill these fields by position, so their order here must match the way the rows are
// written. Whatever a row leaves out at its end becomes zero: a row with one name has a null
// names[1], and a row written as { { "X" }, anyCase } has a null make.
struct Row
{
    // Up to two spellings that lead to the same maker, which is not told which of them was asked
    // for. A third spelling needs a larger array; Matches would follow without a change because it
    // walks the whole array.
    const char* names[2];
    Match match;
    // This is a plain function pointer, and a lambda converts to one only while it captures
    // nothing. Whatever a maker needs must therefore come through BuiltInArguments or be a
    // constant written inside the lambda itself.
    Maker make;
};

// Build scans from the top and stops at the first match, so a name repeated further down would
// never be reached. The eight rows from "Sax MOD" to "Piano MOD" make the same class and pass a
// literal name instead of the caller's identifier, so a request for "sax mod" still hands over
// "Sax MOD". Some makers, such as those of "Ripper" and "Spectrum", do not pass the state on. The
// class can be named quite differently from the row: "Corvane" makes a Fiorel1Processor and "Test
// Synth" a StringsProcessor.
const Row builtInRows[] = {
    { { "Chain" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ChainProcessor(a.api, a.host, a.state); } },
    { { "Dynamics" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new DynamicsProcessor(a.api, a.host, a.state); } },
    { { "Chromatic" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ChromaticProcessor(a.api, a.host, a.state); } },
    { { "Vibrato" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new VibratoProcessor(a.api, a.host, a.state); } },
    { { "Sequencer" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new SequencerProcessor(a.api, a.host, a.state); } },
    { { "Arpeggiator" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ArpeggiatorProcessor(a.api, a.host, a.state); } },
    { { "Shredder" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ShredderProcessor(a.api, a.host, a.state); } },
    { { "Looper" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new LooperProcessor(a.api, a.host, a.state); } },
    { { "LiveTrack" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new LiveTrackProcessor(a.api, a.host, a.state); } },
    { { "All Notes" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new AllNotesProcessor(a.api, a.host, a.state); } },
    { { "Ripper" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new RipperProcessor(a.api, a.host); } },
    { { "Legato" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new LegatoProcessor(a.api, a.host, a.state); } },
    { { "Halvard AMP", "AudioUnit:Effects/aumf,HA10,VelM" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new HalvardAmpProcessor(a.api, a.host); } },
    { { "Patch Settings" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new PatchSettingsProcessor(a.api, a.engine, a.host, a.state); } },
    { { "Keyboard" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new KeyboardProcessor(a.api, a.host, a.state); } },
    { { "MIDI Control", "MIDI Controller" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new MIDIControlProcessor(a.api, a.engine, a.host, a.state); } },
    { { "Modulators", "Modulation" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ModulatorsProcessor(a.api, a.host, a.state); } },
    { { "VA Ladder" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new VALadderProcessor(a.api, a.host); } },
    { { "ZAVE Filter" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new SynthFilterProcessor(a.api, a.host, a.state); } },
    { { "Spectrum" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new SpectrumProcessor(a.api, a.host); } },
    { { "mda Piano", "MDA Piano" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new PianoSynth(a.state); } },
    { { "mda ePiano", "MDA E-Piano" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new EPianoSynth(a.state); } },
    { { "mda JX10", "JX10 AM Synth" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new JX10Processor(a.api, a.host, a.state); } },
    { { "mda DX10", "DX10 FM Synth" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new DX10Processor(a.api, a.host, a.state); } },
    { { "Bass Filter" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new BassFilterProcessor(a.api, a.host, a.state); } },
    { { "Pitch Filter", "Note Filter" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new PitchFilterProcessor(a.api, a.host, a.state); } },
    { { "Scale Filter" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ScaleFilterProcessor(a.api, a.host, a.state); } },
    { { "Strike Filter" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new StrikeFilterProcessor(a.api, a.host, a.state); } },
    { { "Sustain", "Sustainer" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new SustainProcessor(a.api, a.host, a.state); } },
    { { "Freeze" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new FreezeProcessor(a.api, a.host, a.state); } },
    { { "Transpose", "Transposer" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new TransposeProcessor(a.api, a.host, a.state); } },
    { { "XY Pad" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new XYPadProcessor(a.api, a.host); } },
    { { "Temperament" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new TemperamentProcessor(a.api, a.host, a.state); } },
    { { "Retuning", "Microtonal" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new RetuningProcessor(a.api, a.host, a.state); } },
    { { "Code" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new CodeProcessor(a.api, a.host, a.state); } },
    { { "Test Synth" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new StringsProcessor(a.api, a.host); } },
    { { "Sax MOD" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ROAM2Processor(a.api, a.host, "Sax MOD", a.state); } },
    { { "Trombone MOD" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ROAM2Processor(a.api, a.host, "Trombone MOD", a.state); } },
    { { "Horn MOD" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ROAM2Processor(a.api, a.host, "Horn MOD", a.state); } },
    { { "Clarinet MOD" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ROAM2Processor(a.api, a.host, "Clarinet MOD", a.state); } },
    { { "Bassoon MOD" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ROAM2Processor(a.api, a.host, "Bassoon MOD", a.state); } },
    { { "Cello MOD" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ROAM2Processor(a.api, a.host, "Cello MOD", a.state); } },
    { { "E-Piano MOD" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ROAM2Processor(a.api, a.host, "E-Piano MOD", a.state); } },
    { { "Piano MOD" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ROAM2Processor(a.api, a.host, "Piano MOD", a.state); } },
    { { "Poly Tuner" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new PolyTunerProcessor(a.api, a.host); } },
    { { "Chord Wheel" }, anyCase, [](const BuiltInArguments&) -> VSTHostProcessor* { return new ChordWheelProcessor(); } },
    { { "Strandel 2", "Strandel 3" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return MakeStrandel2Processor(a.api, a.host); } },
    { { "Grumbel 2" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new Grumbel2Processor(a.api, a.host); } },
    { { "Corvane" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new Fiorel1Processor(a.api, a.host); } },
    { { "Strandel HEX" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new HexGuitarProcessor(a.api, a.host); } },
    { { "Tessaly" }, anyCase, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new TessalyProcessor(a.api, a.host); } },
    { { "Gain" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new GainProcessor(a.api, a.host, a.state); } },
    { { "Microphone" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new MicrophoneProcessor(a.api, a.host); } },
    { { "Record Wav" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new RecordWavProcessor(a.api, a.host); } },
    { { "Clean Drive" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new OverdriveProcessor(a.api, a.host, a.state); } },
    { { "Tube Amp", "Tube Amp (HQ)" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new TubeAmpProcessor(a.api, a.host, a.state); } },
    { { "Delay" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new DelayProcessor(a.api, a.host, a.state); } },
    { { "Flanger" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new FlangerProcessor(a.api, a.host, a.state); } },
    { { "Chorus" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ChorusProcessor(a.api, a.host, a.state); } },
    { { "Harmonics" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new HalvardHarmonicsProcessor(a.api, a.host, a.state); } },
    { { "Bow MOD" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new HalvardRoamProcessor(a.api, a.host, a.state); } },
    { { "Whammy" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new HalvardWhammyProcessor(a.api, a.host, a.state); } },
    { { "Halvard Expressor" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new HalvardExpressorProcessor(a.api, a.host, a.state); } },
    { { "DoridArav" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new DoridAravProcessor(a.api, a.host, a.state); } },
};
// Adding or removing a row stops the build until this number is changed with it. It counts rows
// and not names: "Transpose" and "Transposer" share a row and count once. It covers this table
// alone, so engineRows with its 11 rows is not held to a number.
static_assert(std::size(builtInRows) == 64);

// The names CreateProcessor serves after the built-in table, compared exactly.
const Row engineRows[] = {
    { { "Soundstage" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new SoundstageProcessor(a.api, a.host); } },
    { { "Latency Measure" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new LatencyMeasureProcessor(a.api, a.host); } },
    { { "Mixer" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new MixerProcessor(a.api, a.host, a.state); } },
    { { "Reverb" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new ReverbProcessor(a.api, a.host, a.state, &a.engine.NonRealtimeFlag(), &a.engine.GetNoticeQueue()); } },
    { { "Velmpler", "Velmpler Synth" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new SFZSamplerProcessor(a.api, a.host, {}, a.state, a.engine.GetAudioFormatManager()); } },
    { { "Backing Track", "Media Player" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new BackingTrackProcessor(a.api, a.engine, a.host, a.state); } },
    { { "Backing Loop" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new BackingLoopProcessor(a.api, a.engine, a.host, a.state); } },
    { { "MIDI Device" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new MIDIDeviceProcessor(a.api, a.host, a.state); } },
    { { "MIDI Output" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new MIDIOutputProcessor(a.api, a.engine, a.host, a.state); } },
    { { "MIDI Troubleshooter" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new MIDITroubleshootProcessor(a.api, a.host); } },
    { { "Network" }, exact, [](const BuiltInArguments& a) -> VSTHostProcessor* { return new NetworkProcessor(a.api, a.host); } },
};

// True when either name fits under the row's own rule. For "note filter", the first name "Pitch
// Filter" fails and the second, "Note Filter", is equal apart from case, so that row matches. For
// "mda piano", both "mda Piano" and "MDA Piano" differ in case and their row is exact, so the
// answer is false.
bool Matches(const Row& row, const juce::String& identifier)
{
    // The null test has to stay in front of the comparison, since a row with one name has a null
    // second entry that must not reach the string functions. An empty identifier matches no row,
    // because none of the tables holds an empty name.
    for (const char* name : row.names)
        if (name != nullptr && (row.match == exact ? identifier == name : identifier.equalsIgnoreCase(name)))
            return true;
    return false;
}

// One search serves both tables: N is deduced from the array passed in, so the loop covers 64 or
// 11 rows without a separate count to maintain. The result is read from three things together. An
// unknown name gives null with matched false and error untouched; a row with a maker gives
// whatever the maker returns, with matched true; a row without a maker gives null, matched true
// and a message in error.
template <size_t N>
VSTHostProcessor* Build(const Row (&rows)[N], const BuiltInArguments& arguments, const juce::String& identifier,
                        std::string& error, bool& matched)
{
    // Cleared before the loop, so a true left over from an earlier table cannot survive a search
    // that finds nothing.
    matched = false;
    for (const auto& row : rows)
        if (Matches(row, identifier))
        {
            // Set before the maker runs, so it says that the name is known and not that a module
            // was made. Nothing here catches exceptions: one thrown by a constructor goes on to
            // the caller with matched already true.
            matched = true;
            // The new module goes straight to the caller as a raw pointer. Build keeps no copy and
            // deletes nothing, so its lifetime is the caller's concern from here on. On this path
            // error is not cleared, and older text in it stays.
            if (row.make != nullptr)
                return row.make(arguments);
            // A row without a maker ends the search, and later rows are not tried. The message
            // repeats the identifier as the caller spelled it, not as the table does, so under an
            // anyCase row a lower-case request is quoted in lower case.
            error = NotAvailableMessage(identifier);
            return nullptr;
        }
    // No row fitted. Since error has not been written, a caller can go on to another table without
    // having a message to take back.
    return nullptr;
}
}

// Stands outside the unnamed namespace so that other files can link to it. Build already calls it
// further up, which works because a header included above declares it; changing the signature
// means changing that declaration too.
std::string NotAvailableMessage(const juce::String& name)
{
    // The name is inserted unchanged, as UTF-8: "Looper" gives "The Looper module isn't available
    // yet." An empty name would leave two spaces in the sentence.
    return "The " + name.toStdString() + " module isn't available yet.";
}

// Searches the first table only. The caller does not learn whether a row matched: an unknown name
// gives null and leaves error alone, while a row without a maker gives null and writes the
// message. A caller that tells the two apart by the text in error has to pass it in empty.
VSTHostProcessor* CreateBuiltInProcessor(ModuleAPI& api, const juce::String& identifier, const LoadData* state,
                                         VoderirEngine& engine, int host, std::string& error)
{
    // Takes the place of a null state, so the makers can use a.state without testing for it. It is
    // a local that ends when this function returns: a constructor may read it, but a module must
    // not keep a reference or pointer to it.
    const LoadData none;
    // Build insists on a place to report the match; here the answer goes no further.
    bool matched = false;
    // The braces fill BuiltInArguments by position as api, engine, state, host, which is not the
    // order of this function's own parameters. Both choices for the state are const LoadData
    // objects, so the conditional picks one of them without making a copy.
    return Build(builtInRows, { api, engine, state != nullptr ? *state : none, host }, identifier, error, matched);
}

// Searches the second table only. The state is a reference here, so there is no null case to
// replace, and matched goes back to the caller, who can then tell a known name that produced no
// module from a name this table does not hold.
VSTHostProcessor* CreateEngineProcessor(ModuleAPI& api, const juce::String& identifier, const LoadData& state,
                                        VoderirEngine& engine, int host, std::string& error, bool& matched)
{
    // All rows of this table are exact, so "Reverb" is found and "reverb" is not, and "Media
    // Player" leads to the same maker as "Backing Track". The "Reverb" maker passes the addresses
    // of the engine's non-realtime flag and notice queue, so the engine has to outlive a module
    // that holds on to them.
    return Build(engineRows, { api, engine, state, host }, identifier, error, matched);
}
