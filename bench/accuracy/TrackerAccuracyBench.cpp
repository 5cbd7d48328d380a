// Tracker accuracy per timbre, as a host receives it: the built VST3 bundle loaded through JUCE's
// VST3 hosting with its start-up rack ("POLYPHONIC EXPRESSIVE"), and, as the tracker keeps its
// mode out of the host's state, the same processor with the same rack built into this program for
// "MONOPHONIC" and "POLYPHONIC NO BENDS". Fed fluidsynth's General MIDI guitars and basses,
// synthesised plucked strings and no-note material in 128-sample blocks at 44.1 kHz, each piece
// into a fresh instance after 2 s of silence. Prints one row per mode and material: note
// transcription precision, recall, F1, F1 with offsets, the median and 90th percentile delay from
// the played onset to the note-on on the output bus, octave and semitone errors, and notes per
// minute on the no-note material. Under each row with notes, the notes that started late or not
// at all, by the tracker step that held them (bench/accuracy/LatenessBreakdown.h), counted on the
// rack built into this program (in the expressive mode a second instance beside the bundle's).
// Gates nothing.
//   strandel_tracker_accuracy [--baseline FILE] [--only TEXT,TEXT] [--modes mpe] [--list]
#include "bench/TemporaryHome.h"
#include "bench/accuracy/AccuracyMaterial.h"
#include "bench/accuracy/AccuracyTable.h"
#include "bench/accuracy/LatenessBreakdown.h"
#include "support/HostedStrandel.h"
#include "support/StartupRack.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace accuracy;
constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr double kLeadIn = 2.0; // seconds of silence before each piece

struct Mode
{
    const char* name;
    char key;
    float polyphony; // the tracker's polyphony parameter; the start-up rack's own is 1
};
const Mode kModes[] = { { "mono", 'm', 0.0f }, { "poly", 'p', 0.5f }, { "expressive", 'e', 1.0f } };

std::vector<Material> Materials(const std::string& only)
{
    std::vector<Material> out;
    // only: comma-separated parts of the names wanted.
    const auto wanted = [&](const std::string& name) {
        if (only.empty())
            return true;
        std::stringstream parts(only);
        for (std::string part; std::getline(parts, part, ',');)
            if (name.find(part) != std::string::npos)
                return true;
        return false;
    };
    const struct
    {
        int program;
        const char* name;
    } guitars[] = { { 25, "nylon" },   { 26, "steel" },      { 27, "jazz" },      { 28, "clean" },
                    { 29, "muted" },   { 30, "overdriven" }, { 31, "distortion" } };
    const struct
    {
        const char* kind;
        std::vector<MidiNote> (*notes)();
    } kinds[] = { { "single", SingleNoteLines }, { "strum", StrummedChords }, { "arpeggio", Arpeggios },
                  { "power", PowerChords } };
    for (const auto& g : guitars)
        for (const auto& k : kinds)
        {
            const std::string name = std::to_string(g.program) + " " + g.name + " " + k.kind;
            if (wanted(name))
                out.push_back({ name, k.notes(), Fluidsynth(k.notes(), g.program, kRate) });
        }
    const struct
    {
        int program;
        const char* name;
    } basses[] = { { 33, "acoustic bass" }, { 34, "finger bass" }, { 35, "pick bass" } };
    for (const auto& b : basses)
    {
        const std::string name = std::to_string(b.program) + " " + b.name;
        if (wanted(name))
            out.push_back({ name, BassLine(), Fluidsynth(BassLine(), b.program, kRate) });
    }
    if (wanted("plucked single"))
        out.push_back({ "plucked single", SingleNoteLines(), SynthesisedPlucks(SingleNoteLines(), kRate) });
    if (wanted("plucked strum"))
        out.push_back({ "plucked strum", StrummedChords(), SynthesisedPlucks(StrummedChords(), kRate) });
    const std::pair<const char*, std::vector<float>> quiet[] = {
        { "silence", std::vector<float>(size_t(10 * kRate), 0.0f) },
        { "white -60 dBFS", WhiteNoise(15, -60, kRate, 11) },
        { "white -50 dBFS", WhiteNoise(15, -50, kRate, 12) },
        { "pink -45 dBFS", PinkNoise(15, -45, kRate, 13) },
        { "pink -35 dBFS", PinkNoise(15, -35, kRate, 14) },
        { "hum 50 Hz -30 dBFS", Hum(11, -30, kRate) },
        { "hum 50 Hz x19 -40 dBFS", Hum(11, -40, kRate, 50.0, 19) },
        { "hum 50 Hz x19 -30 dBFS", Hum(11, -30, kRate, 50.0, 19) },
        { "hum 60 Hz x19 -40 dBFS", Hum(11, -40, kRate, 60.0, 19) },
        { "hum 60 Hz x19 -30 dBFS", Hum(11, -30, kRate, 60.0, 19) },
        { "clicks", Clicks(10, kRate) },
    };
    for (const auto& [name, audio] : quiet)
        if (wanted(name))
            out.push_back({ name, {}, audio });
    // The clean single-note line over pink noise or hum that began 1.5 s before it (the hum after
    // its own second of silence).
    const double line = EndOf(SingleNoteLines());
    const struct
    {
        const char* name;
        double lead;
        std::vector<float> bed;
    } beds[] = { { "clean single + pink -35", 1.5, PinkNoise(1.5 + line, -35, kRate, 15) },
                 { "clean single + hum -30", 2.5, Hum(2.5 + line, -30, kRate, 50.0, 19) } };
    for (const auto& b : beds)
        if (wanted(b.name))
        {
            std::vector<MidiNote> notes = SingleNoteLines();
            for (MidiNote& n : notes)
                n.onset += b.lead;
            std::vector<float> audio = Fluidsynth(notes, 28, kRate);
            audio.resize(std::max(audio.size(), b.bed.size()), 0.0f);
            for (size_t i = 0; i < b.bed.size(); ++i)
                audio[i] += b.bed[i];
            out.push_back({ b.name, notes, audio });
        }
    return out;
}

// The notes on the output bus while samples play, paired on and off by channel and note; a note
// still sounding at the end ends there. Times from the first sample of samples. afterBlock gets
// each block's first sample once the block has played.
template <typename AfterBlock>
std::vector<Note> NotesOut(juce::AudioProcessor& instance, const std::vector<float>& samples, AfterBlock&& afterBlock)
{
    std::vector<Note> notes;
    std::map<std::pair<int, int>, size_t> sounding;
    const auto end = [&](std::pair<int, int> key, double t) {
        if (const auto found = sounding.find(key); found != sounding.end())
        {
            notes[found->second].offset = t;
            sounding.erase(found);
        }
    };
    // 16 KiB: the room a host's wrapper gives; the program does not grow it.
    const size_t at = hosted_strandel::PlayBlocksWatched(
        instance, samples, kRate, kBlock,
        [&](const juce::MidiMessage& m, double t) {
            const std::pair<int, int> key { m.getChannel(), m.getNoteNumber() };
            if (m.isNoteOn())
            {
                end(key, t);
                sounding[key] = notes.size();
                notes.push_back({ t, t, m.getNoteNumber() });
            }
            else if (m.isNoteOff())
                end(key, t);
        },
        afterBlock, 16384);
    for (const auto& [key, index] : sounding)
        notes[index].offset = double(at) / kRate;
    return notes;
}

std::vector<Note> NotesOut(juce::AudioProcessor& instance, const std::vector<float>& samples)
{
    return NotesOut(instance, samples, [](size_t) {});
}

} // namespace

int main(int argc, char** argv)
{
    std::string baselinePath, only, modes = "mpe";
    bool list = false; // every note played and put out, for a look at one row
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--baseline" && i + 1 < argc)
            baselinePath = argv[++i];
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--list")
            list = true;
        else if (a == "--modes" && i + 1 < argc)
            modes = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: %s [--baseline FILE] [--only TEXT,TEXT] [--modes mpe] [--list]\n", argv[0]);
            return 2;
        }
    }
    if (!FluidsynthAvailable())
    {
        std::fprintf(stderr, "fluidsynth or its General MIDI soundfont is missing\n");
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryHome home;
    const auto materials = Materials(only);
    const auto baseline = baselinePath.empty() ? std::map<std::string, std::vector<std::string>>() : ReadBaseline(baselinePath);

    juce::VST3PluginFormat format;
    PrintHeader(!baselinePath.empty());
    const std::vector<float> leadIn(size_t(kLeadIn * kRate), 0.0f);
    for (const Mode& mode : kModes)
    {
        if (modes.find(mode.key) == std::string::npos)
            continue;
        for (const Material& m : materials)
        {
            if (m.audio.empty())
            {
                std::fprintf(stderr, "%s could not be rendered\n", m.name.c_str());
                continue;
            }
            // A fresh instance per piece: what one piece leaves in the tracker's histories does
            // not score in the next. traced: the rack the breakdown watches (in the expressive
            // mode a twin of the bundle's instance).
            std::unique_ptr<juce::AudioProcessor> bundle;
            startup_rack::Rack traced = startup_rack::Make(mode.polyphony, kRate, kBlock);
            if (mode.polyphony == 1.0f)
            {
                bundle = hosted_strandel::Instance(format, STRANDEL_VST3_BUNDLE);
                if (bundle != nullptr)
                    hosted_strandel::PrepareAndSettle(*dynamic_cast<juce::AudioPluginInstance*>(bundle.get()),
                                                      hosted_strandel::LogCount(hosted_strandel::kSmallPatchLine));
            }
            juce::AudioProcessor* const instance = mode.polyphony == 1.0f ? bundle.get() : traced.processor.get();
            if (instance == nullptr || traced.processor == nullptr)
            {
                std::fprintf(stderr, "the plug-in could not be loaded for %s\n", mode.name);
                return 1;
            }

            NotesOut(*instance, leadIn);
            if (instance != traced.processor.get())
                NotesOut(*traced.processor, leadIn);
            std::vector<Note> played;
            for (const MidiNote& n : m.notes)
                played.push_back({ n.onset, n.onset + n.duration, n.note });
            std::vector<HopSnapshot> hops;
            const auto watch = [&](size_t at) { hops.push_back(Snapshot(*traced.tracker, double(at + kBlock) / kRate)); };
            const std::vector<Note> heard = instance == traced.processor.get() ? NotesOut(*instance, m.audio, watch)
                                                                               : NotesOut(*instance, m.audio);
            const std::vector<Note> tracedHeard = instance == traced.processor.get() ? heard
                                                                                     : NotesOut(*traced.processor, m.audio, watch);
            using Listed = std::pair<const char*, const std::vector<Note>*>;
            if (list)
                for (const auto& [label, notes] : { Listed { "played", &played }, Listed { "out", &heard } })
                    for (const Note& n : *notes)
                        std::printf("  %-6s %7.3f %7.3f %3d\n", label, n.onset, n.offset, n.note);
            Row row { mode.name, m.name, Score(played, heard) };
            if (m.notes.empty())
                row.notesPerMinute = row.scores.heard * 60.0 * kRate / double(m.audio.size());
            PrintRow(row, baselinePath.empty() ? nullptr : &baseline);
            if (!m.notes.empty())
                PrintLateness(CountLateness(played, tracedHeard, hops, double(kBlock) / kRate));
            traced.processor->releaseResources();
            if (bundle != nullptr)
                bundle->releaseResources();
        }
    }
    return 0;
}
