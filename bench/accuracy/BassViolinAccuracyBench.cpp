// The bass and violin trackers' accuracy on their own instruments, beside the guitar tracker on
// the same lines: "Grumbel 2" on bass lines, "Corvane" on bowed lines ("Tessaly" builds the same
// tracker as "Corvane", so its rows would be these), and the guitar tracker (its start-up rack's
// polyphony) on both. Each piece is a seeded single-note melody after 3 s of silence: fluidsynth's
// fingered, picked and acoustic bass over E1..G3, cello C2..A4, viola C3..E5 and violin G3..E6
// with each General MIDI soundfont installed, plus synthesised plucked bass and bowed strings
// with +-20 cent vibrato; and silence and pink noise at -35 dBFS RMS for notes per minute. Host
// blocks are cut into the rack's blocks of at most kMaxSignalSamples. A voice is a note from the
// frame it first sounds in to the first frame without it, at the note it started on. Prints one
// row per tracker and piece and a pooled row per tracker and group, then each tracker's share of
// one core. Gates nothing.
//   strandel_bass_violin_accuracy [--full] [--only TEXT] [--list]
// --full: host blocks 128 and 441 at 44.1 and 48 kHz (by default 128 at 44.1 kHz only).
#include "bench/accuracy/AccuracyMaterial.h"
#include "bench/accuracy/AccuracyTable.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "support/BowedStrings.h"
#include "tracker/modules/BaseTrackerModule.h"
#include "tracker/modules/Strandel2Module.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace accuracy;
constexpr double kLeadIn = 3.0; // seconds of silence before each melody

struct Line
{
    const char* name;
    int program; // General MIDI, 1-based; 0: synthesised
    int lowest, highest;
    bool bowed;
};
const Line kBassLines[] = { { "finger bass", 34, 28, 55, false },
                            { "pick bass", 35, 28, 55, false },
                            { "acoustic bass", 33, 28, 55, false },
                            { "plucked bass", 0, 28, 55, false } };
const Line kBowedLines[] = { { "cello", 43, 36, 69, true },
                             { "viola", 42, 48, 76, true },
                             { "violin", 41, 55, 88, true },
                             { "bowed vibrato", 0, 48, 76, true } };

const struct
{
    const char* name;
    const char* path;
} kSoundfonts[] = { { "FluidR3", "/usr/share/sounds/sf2/FluidR3_GM.sf2" },
                    { "TimGM6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2" } };

// 24 notes in steps of up to a fifth within the range, 0.25..0.7 s long with 0.05..0.2 s between,
// the same for every run of one seed.
std::vector<MidiNote> Melody(int lowest, int highest, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> step(-7, 7);
    std::uniform_real_distribution<double> length(0.25, 0.7), gap(0.05, 0.2);
    std::vector<MidiNote> notes;
    double t = kLeadIn;
    int note = (lowest + highest) / 2;
    for (int i = 0; i < 24; ++i)
    {
        int next = note + step(rng);
        while (next == note || next < lowest || next > highest)
            next = note + step(rng);
        note = next;
        const double d = length(rng);
        notes.push_back({ t, d, note });
        t += d + gap(rng);
    }
    return notes;
}

std::vector<float> Synthesised(const Line& line, const std::vector<MidiNote>& notes, int rate)
{
    if (line.bowed)
    {
        std::vector<BowedNote> bowed;
        for (const MidiNote& n : notes)
            bowed.push_back({ n.onset, n.note, n.duration });
        return RenderBowedNotes(bowed, rate, EndOf(notes), 0.2);
    }
    std::vector<Pluck> plucks;
    for (const MidiNote& n : notes)
        plucks.push_back({ n.onset, n.note, n.duration });
    return RenderPlucks(plucks, rate, EndOf(notes), -90.0, 5);
}

// Every piece of a group at a rate: each fluidsynth line once per soundfont installed, the
// synthesised line once.
std::vector<Material> Pieces(const Line (&lines)[4], int rate, const std::string& only)
{
    std::vector<Material> out;
    unsigned seed = 1;
    for (const Line& line : lines)
    {
        const std::vector<MidiNote> notes = Melody(line.lowest, line.highest, seed++);
        if (line.program == 0)
        {
            if (only.empty() || std::string(line.name).find(only) != std::string::npos)
                out.push_back({ line.name, notes, Synthesised(line, notes, rate) });
            continue;
        }
        for (const auto& font : kSoundfonts)
        {
            const std::string name = std::string(line.name) + " " + font.name;
            if (!juce::File(font.path).existsAsFile() || (!only.empty() && name.find(only) == std::string::npos))
                continue;
            std::vector<float> audio = RenderWithFluidsynth(notes, line.program - 1, rate, font.path);
            if (audio.empty())
            {
                std::fprintf(stderr, "%s could not be rendered\n", name.c_str());
                continue;
            }
            audio.resize(size_t(EndOf(notes) * rate), 0.0f);
            out.push_back({ name, notes, audio });
        }
    }
    return out;
}

// One tracker: builds a fresh instance for a rate and block, and feeds it one rack block.
struct Tracker
{
    const char* name;
    std::function<std::unique_ptr<VoderirModule>(FakeModuleAPI&, int rate, int block)> make;
    double processSeconds = 0.0, audioSeconds = 0.0; // for its share of one core
};

std::unique_ptr<VoderirModule> Prepared(std::unique_ptr<VoderirModule> m, int rate, int block)
{
    m->SetSampleRate(false, rate, std::min(block, kMaxSignalSamples));
    return m;
}

// The notes the tracker's voices make while audio plays in host blocks.
std::vector<Note> NotesOut(Tracker& tracker, const std::vector<float>& audio, int rate, int hostBlock)
{
    FakeModuleAPI api;
    auto module = tracker.make(api, rate, hostBlock);
    SignalBuffer buffer(kMaxSignalSamples);
    std::vector<Note> notes;
    std::map<int, size_t> sounding; // voice id -> its note
    using Clock = std::chrono::steady_clock;
    Clock::duration spent {};
    for (size_t host = 0; host < audio.size(); host += size_t(hostBlock))
    {
        const size_t hostEnd = std::min(audio.size(), host + size_t(hostBlock));
        for (size_t at = host; at < hostEnd; at += kMaxSignalSamples)
        {
            const int n = int(std::min<size_t>(kMaxSignalSamples, hostEnd - at));
            MonoBlock* mono = buffer.AsMono();
            buffer.count = n;
            mono->count = n;
            std::copy_n(audio.data() + at, n, mono->samples);
            const auto started = Clock::now();
            const VoderirFrame* f = module->ProcessAudio(buffer, nullptr);
            spent += Clock::now() - started;
            const double t = double(at + size_t(n)) / rate;
            std::map<int, size_t> now;
            for (int v = 0; f != nullptr && v < f->voices.LiveCount(); ++v)
            {
                const auto& voice = f->voices.voices[v];
                if (const auto found = sounding.find(voice.id); found != sounding.end())
                    now[voice.id] = found->second;
                else
                {
                    now[voice.id] = notes.size();
                    notes.push_back({ t, t, voice.note });
                }
            }
            for (const auto& [id, index] : sounding)
                if (now.count(id) == 0)
                    notes[index].offset = t;
            sounding = std::move(now);
        }
    }
    for (const auto& [id, index] : sounding)
        notes[index].offset = double(audio.size()) / rate;
    buffer.Clear();
    tracker.processSeconds += std::chrono::duration<double>(spent).count();
    tracker.audioSeconds += double(audio.size()) / rate;
    return notes;
}

std::vector<Note> Played(const std::vector<MidiNote>& notes)
{
    std::vector<Note> played;
    for (const MidiNote& n : notes)
        played.push_back({ n.onset, n.onset + n.duration, n.note });
    return played;
}

// Runs a tracker over a group's pieces and the no-note material, one row each and a pooled row of
// the pieces laid end to end.
void RunGroup(Tracker& tracker, const char* group, const std::vector<Material>& pieces,
              const std::vector<Material>& quiet, const std::string& setting, int rate, int block, bool list)
{
    std::vector<Note> allPlayed, allHeard;
    double shift = 0.0;
    const std::string mode = tracker.name;
    std::printf("%s on the %s lines\n", tracker.name, group);
    for (const Material& m : pieces)
    {
        const std::vector<Note> played = Played(m.notes), heard = NotesOut(tracker, m.audio, rate, block);
        if (list)
        {
            for (const Note& n : played)
                std::printf("  played %7.3f %7.3f %3d\n", n.onset, n.offset, n.note);
            for (const Note& n : heard)
                std::printf("  out %7.3f %7.3f %3d\n", n.onset, n.offset, n.note);
        }
        PrintRow({ mode, m.name + setting, Score(played, heard) }, nullptr);
        for (Note n : played)
            allPlayed.push_back({ n.onset + shift, n.offset + shift, n.note });
        for (Note n : heard)
            allHeard.push_back({ n.onset + shift, n.offset + shift, n.note });
        shift += double(m.audio.size()) / rate;
    }
    PrintRow({ mode, "pooled" + setting, Score(allPlayed, allHeard) }, nullptr);
    for (const Material& m : quiet)
    {
        Row row { mode, m.name + setting, Score({}, NotesOut(tracker, m.audio, rate, block)) };
        row.notesPerMinute = row.scores.heard * 60.0 * rate / double(m.audio.size());
        PrintRow(row, nullptr);
    }
}
} // namespace

int main(int argc, char** argv)
{
    bool full = false, list = false;
    std::string only;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--full")
            full = true;
        else if (a == "--list")
            list = true;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: %s [--full] [--only TEXT] [--list]\n", argv[0]);
            return 2;
        }
    }
    if (!FluidsynthAvailable())
    {
        std::fprintf(stderr, "fluidsynth or its General MIDI soundfont is missing\n");
        return 1;
    }
    Tracker bass { "Grumbel 2", [](FakeModuleAPI& api, int rate, int block) {
                      return Prepared(std::make_unique<Grumbel2Module>(api), rate, block);
                  } };
    Tracker bowed { "Corvane", [](FakeModuleAPI& api, int rate, int block) {
                       return Prepared(std::make_unique<Fiorel1Module>(api), rate, block);
                   } };
    Tracker guitar { "guitar", [](FakeModuleAPI& api, int rate, int block) {
                        auto m = std::make_unique<Strandel2Module>(api, 10, false);
                        // The start-up rack's polyphony.
                        api.GetProcessModulations(0)[Strandel2Module::kPolyphony].SetValue(1.0f);
                        m->SetSampleRate(false, rate, std::min(block, kMaxSignalSamples));
                        m->WaitUntilSetReady(10000);
                        return std::unique_ptr<VoderirModule>(std::move(m));
                    } };

    PrintHeader(false);
    for (const int rate : full ? std::vector<int> { 44100, 48000 } : std::vector<int> { 44100 })
    {
        const std::vector<Material> bassPieces = Pieces(kBassLines, rate, only);
        const std::vector<Material> bowedPieces = Pieces(kBowedLines, rate, only);
        const std::vector<Material> quiet { { "silence", {}, std::vector<float>(size_t(30 * rate), 0.0f) },
                                            { "pink -35 dBFS", {}, PinkNoise(30, -35, rate, 21) } };
        for (const int block : full ? std::vector<int> { 128, 441 } : std::vector<int> { 128 })
        {
            const std::string setting = full ? " " + std::to_string(block) + "@" + std::to_string(rate / 1000) : "";
            RunGroup(bass, "bass", bassPieces, quiet, setting, rate, block, list);
            RunGroup(guitar, "bass", bassPieces, {}, setting, rate, block, list);
            RunGroup(bowed, "bowed", bowedPieces, quiet, setting, rate, block, list);
            RunGroup(guitar, "bowed", bowedPieces, quiet, setting, rate, block, list);
        }
    }
    std::printf("\nshare of one core:");
    for (const Tracker* t : { &bass, &bowed, &guitar })
        std::printf("  %s %.2f %%", t->name, 100.0 * t->processSeconds / std::max(1e-9, t->audioSeconds));
    std::printf("\n");
    return 0;
}
