// The bass and violin trackers end to end: "Grumbel 2" and "Corvane" in slot 1 of the whole
// program, with a chain holding a "MIDI Output", fed rendered and synthesised bass, cello and
// violin lines in host blocks of several sizes: slot 1 holds the notes played, one voice each,
// none in the silences, and the host gets their note-ons. The cello edition's small patch loads
// the tracker, and a saved rack reopens with a tracker that tracks the same.
#include "ProcessorTrackerRun.h"

#include "app/StrandelInterface.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/BowedStrings.h"
#include "support/FluidsynthRender.h"
#include "support/PluckedStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
// Renders lines of separate notes, plays them through a tracker in slot 1 and compares the voices
// of each output frame with the note due at that time. Render and Track both take their times from
// Onset, so the time of a frame alone tells whether it belongs to a note, a silence or neither.
// ExpectTracked turns the counts into assertions. The remaining tests mostly drive
// StrandelInterface directly: they prepare the audio system first, then load or create the module,
// and only then fetch the processor from slot 1.
constexpr double kStart = 0.3, kLength = 0.6, kGap = 0.6;

// One line of notes, the tracker that has to follow it and the source of its sound. program is
// read only for Fluid, so the synthesised lines pass 0.
struct Line
{
    const char* name;
    const char* tracker;
    std::vector<int> notes;
    enum Source { Fluid, Plucked, Bowed } source;
    int program; // of the soundfont
    // Whether the note must be the only voice.
    bool alone = true;
};

// Notes start 1.2 s apart: 0.3, 1.5, 2.7 s and so on. An index one past the last note is valid too
// and gives the end of the last silence, which Render and Track rely on.
double Onset(size_t i) { return kStart + double(i) * (kLength + kGap); }

std::vector<float> Render(const Line& line, int rate)
{
    // Six notes give 0.3 + 6 * 1.2 + 0.2 = 7.7 s, enough to hold the silence after the last note.
    const double seconds = Onset(line.notes.size()) + 0.2;
    switch (line.source)
    {
        case Line::Fluid:
        {
            std::vector<MidiNote> notes;
            for (size_t i = 0; i < line.notes.size(); ++i)
                notes.push_back({ Onset(i), kLength, line.notes[i], 100 });
            std::vector<float> audio = RenderWithFluidsynth(notes, line.program, rate);
            // Cuts or pads with zeros, so the length does not depend on how long the soundfont
            // rings.
            audio.resize(size_t(seconds * rate), 0.0f);
            return audio;
        }
        case Line::Plucked:
        {
            std::vector<Pluck> plucks;
            for (size_t i = 0; i < line.notes.size(); ++i)
                plucks.push_back({ Onset(i), line.notes[i], kLength, 0.0, 0.3 });
            return RenderPlucks(plucks, rate, seconds);
        }
        case Line::Bowed:
        {
            std::vector<BowedNote> bowed;
            for (size_t i = 0; i < line.notes.size(); ++i)
                bowed.push_back({ Onset(i), line.notes[i], kLength });
            return RenderBowedNotes(bowed, rate, seconds, 0.2); // +-20 cents
        }
    }
    // Reached only by a value outside the enum, as the three sources return above.
    return {};
}

const std::vector<int> kBass { 28, 33, 38, 43, 48, 55 };  // E1 .. G3
const std::vector<int> kCello { 36, 43, 50, 57, 62 };
const std::vector<int> kViolin { 55, 62, 69, 76, 81 };

// right and judged are counted in the same branch, so right[i] cannot exceed judged[i]. noteOns
// counts by note number over the whole run, while noteOnTimes keeps each note-on with its time.
struct Result
{
    std::vector<int> right, judged; // per note
    int framesInSilence = 0, voicedInSilence = 0, mostVoices = 0;
    std::map<int, int> noteOns;
    std::vector<std::pair<double, int>> noteOnTimes;
};

// Plays the rendered line through the program and gathers two views of it: the tracker's frames,
// sorted by time into notes and silences, and the MIDI the host receives. It asserts nothing
// itself.
Result Track(const Line& line, int rate, int block)
{
    const std::vector<float> audio = Render(line, rate);
    Result r;
    r.right.assign(line.notes.size(), 0);
    r.judged.assign(line.notes.size(), 0);
    TrackerRun run;
    run.rate = rate;
    run.block = block;
    run.module = line.tracker;
    // JUCE's isNoteOn is false for a note-on of velocity 0, which MIDI treats as a note-off, so
    // only real starts are counted.
    run.onMidi = [&](const juce::MidiMessage& m, double t) {
        if (m.isNoteOn())
        {
            ++r.noteOns[m.getNoteNumber()];
            r.noteOnTimes.emplace_back(t, m.getNoteNumber());
        }
    };
    RunTrackerInProcessor(audio, run, [&](const VoderirFrame& f, double t) {
        const int voices = f.voices.LiveCount();
        r.mostVoices = std::max(r.mostVoices, voices);
        for (size_t i = 0; i < line.notes.size(); ++i)
        {
            // The middle of the note, and the silence from well after its end to the next one.
            if (t > Onset(i) + 0.12 && t < Onset(i) + kLength - 0.05)
            {
                // Note 0 sounds from 0.3 to 0.9 s and is judged between 0.42 and 0.85 s, which
                // leaves out its attack and its release.
                ++r.judged[i];
                bool held = false;
                // Pitches are rounded to the nearest note, so the vibrato of 20 cents either way
                // still counts as the note.
                for (int v = 0; v < voices; ++v)
                    held = held || std::lround(f.voices.voices[v].Pitch()) == line.notes[i];
                r.right[i] += held && (voices == 1 || !line.alone);
            }
            if (t > Onset(i) + kLength + 0.4 && t < Onset(i + 1) - 0.02)
            {
                // After note 0 this covers 1.3 to 1.48 s. For the last note, Onset(i + 1) is the
                // start that a further note would have had.
                ++r.framesInSilence;
                r.voicedInSilence += voices > 0;
            }
        }
        // The stretch before the first note, up to 0.28 s, counts as silence too.
        if (t < Onset(0) - 0.02)
        {
            ++r.framesInSilence;
            r.voicedInSilence += voices > 0;
        }
    });
    return r;
}

void ExpectTracked(const Line& line, int rate, int block)
{
    SCOPED_TRACE(std::string(line.name) + " at " + std::to_string(rate) + " Hz in blocks of " + std::to_string(block));
    const Result r = Track(line, rate, block);
    for (size_t i = 0; i < line.notes.size(); ++i)
    {
        SCOPED_TRACE(line.notes[i]);
        // Without this, a run that gave no frames in the window would pass the next check as 0 >=
        // 0.
        ASSERT_GT(r.judged[i], 0);
        // Integer arithmetic rounds the demand down: of 74 judged frames, 592 / 10 = 59 must be
        // right.
        EXPECT_GE(r.right[i], r.judged[i] * 8 / 10);
        // The onset's note-on carries the note itself. The soundfont's lines still start some
        // voices a semitone off (samples that settle slowly or sit a little flat), so there the
        // neighbour is accepted.
        const int off = line.source == Line::Fluid ? 1 : 0;
        // For the first note a note-on counts between 0.28 and 0.55 s.
        const bool heard = std::any_of(r.noteOnTimes.begin(), r.noteOnTimes.end(), [&](const auto& on) {
            return on.first > Onset(i) - 0.02 && on.first < Onset(i) + 0.25 && std::abs(on.second - line.notes[i]) <= off;
        });
        EXPECT_TRUE(heard) << "a note-on for the note";
    }
    // A second voice may show up briefly; the four fifths demanded above are what require the note
    // to stand alone.
    EXPECT_LE(r.mostVoices, 2);
    // Guards the zero below, which would also hold if no silent frame had been seen.
    ASSERT_GT(r.framesInSilence, 0);
    EXPECT_EQ(r.voicedInSilence, 0);
    if (line.source != Line::Fluid)
    {
        // Nothing else: no short note-on of a neighbour at an attack, none again on a note's tail.
        std::map<int, int> once;
        // The comparison of whole maps fails on a missing, a repeated and a foreign note alike. It
        // needs lines whose notes are all different, since a note played twice would still be
        // expected once.
        for (int note : line.notes)
            once[note] = 1;
        EXPECT_EQ(r.noteOns, once) << "one note-on per note";
    }
}
}

TEST(BaseTrackerEndToEnd, SynthesisedLinesInEveryBlockSizeAndRate)
{
    const Line lines[] = {
        { "plucked bass", "Grumbel 2", kBass, Line::Plucked, 0 },
        { "bowed cello", "Corvane", kCello, Line::Bowed, 0 },
        { "bowed violin", "Corvane", kViolin, Line::Bowed, 0 },
    };
    // 441 samples are neither a divisor nor a multiple of the tracker's 256-sample hop, so hops
    // end at shifting places within the host's blocks.
    for (const int rate : { 44100, 48000 })
        for (const int block : { 64, 128, 256, 441 })
            for (const Line& line : lines)
                ExpectTracked(line, rate, block);
}

TEST(BaseTrackerEndToEnd, SoundfontBassCelloAndViolin)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing (scripts/setup installs them)";
    const Line lines[] = {
        { "fingered bass", "Grumbel 2", kBass, Line::Fluid, 33 },
        { "cello", "Corvane", kCello, Line::Fluid, 42 },
        { "violin", "Corvane", kViolin, Line::Fluid, 40 },
    };
    // Each rate is paired with one block size, unlike the full grid of the synthesised lines.
    for (const auto& [rate, block] : { std::pair { 44100, 128 }, std::pair { 48000, 441 } })
        for (const Line& line : lines)
            ExpectTracked(line, rate, block);
}

TEST(BaseTrackerEndToEnd, TheCelloEditionsSmallPatchHoldsTheTrackerInSlotOne)
{
    StrandelInterface itf("Corvane", "3.0.50", false, 0, {}, 0, {});
    itf.GetAudioSystem().Prepare(44100, 128);
    std::string error;
    itf.LoadPatch("CORVANE MINI", error);
    // holder keeps the processor while the raw pointer is in use. dynamic_cast turns an empty slot
    // into null, so the assertion reports it before anything is dereferenced.
    auto holder = itf.GetEngine().GetPlayer(0)->GetPluginManager(1)->GetProcessor();
    auto* tracker = dynamic_cast<Fiorel1Processor*>(holder.get());
    ASSERT_NE(tracker, nullptr) << error;
    EXPECT_EQ(tracker->Module().GetInstrumentCode(), 30);
    // Index 1 is the "C2 CELLO" entry of the string-set selector.
    EXPECT_EQ(tracker->Module().GetLowestNoteSelector().SelectedIndex(), 1);
}

// Tracks the same audio before saving and after reopening, and compares the rounded notes block by
// block, so a shift of a single block would fail as well.
TEST(BaseTrackerEndToEnd, ASavedRackReopensWithTheTrackerThatTracksTheSame)
{
    const std::vector<float> audio = RenderBowedNotes({ { 0.05, 50, 0.5 } }, 44100, 0.8, 0.2);
    const auto track = [&](StrandelInterface& itf) {
        auto holder = itf.GetEngine().GetPlayer(0)->GetPluginManager(1)->GetProcessor();
        auto* tracker = dynamic_cast<Fiorel1Processor*>(holder.get());
        // ASSERT macros need a function returning void, so this lambda uses EXPECT and returns an
        // empty list by hand.
        EXPECT_NE(tracker, nullptr);
        std::vector<std::vector<int>> notes;
        if (tracker == nullptr)
            return notes;
        juce::AudioBuffer<float> input(2, 128);
        StereoBlock output {};
        juce::MidiBuffer midi;
        // Only full blocks are played: 0.8 s is 35280 samples, which makes 275 blocks and leaves
        // out the last 80 samples.
        for (size_t start = 0; start + 128 <= audio.size(); start += 128)
        {
            for (int c = 0; c < 2; ++c)
                input.copyFrom(c, 0, audio.data() + start, 128);
            output.count = 128;
            itf.GetAudioSystem().Process(input, output, midi, nullptr);
            const VoderirFrame& f = tracker->Module().Stage().Output();
            std::vector<int> n;
            for (int v = 0; v < f.voices.LiveCount(); ++v)
                n.push_back(int(std::lround(f.voices.voices[v].Pitch())));
            notes.push_back(n);
        }
        return notes;
    };
    juce::MemoryBlock saved;
    std::vector<std::vector<int>> before;
    {
        // This instance is gone at the end of the block, so the reopened one has only the saved
        // bytes to start from.
        StrandelInterface itf("Corvane", "3.0.50", false, 0, {}, 0, {});
        itf.GetAudioSystem().Prepare(44100, 128);
        std::string error;
        itf.CreateModule(error, 1, "Corvane", {}, false);
        VoderirPlayer& player = *itf.GetEngine().GetPlayer(0);
        // Done before saving, so the saved state has a layout entry carrying the tracker's host
        // id.
        player.GetLayout().InsertChild(0).SetValue(player.GetSlotInfo(1)->hostId.load());
        before = track(itf);
        ASSERT_TRUE(itf.SavePatchToState("Cello Song", saved));
    }
    StrandelInterface reopened("Corvane", "3.0.50", false, 0, {}, 0, {});
    reopened.GetAudioSystem().Prepare(44100, 128);
    std::string error;
    ASSERT_TRUE(reopened.LoadDAWPatch(saved.getData(), saved.getSize(), error)) << error;
    const auto after = track(reopened);
    EXPECT_EQ(after, before);
    // Two runs without any voice would also be equal, so at least one block must hold note 50 and
    // nothing else.
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const auto& n) { return n == std::vector<int> { 50 }; }));
}

TEST(BaseTrackerEndToEnd, EachTrackerLoadsByItsNameInAnyCase)
{
    StrandelInterface itf("Strandel", "3.0.50", false, 0, {}, 0, {});
    itf.GetAudioSystem().Prepare(48000, 128);
    struct Case
    {
        const char* name;
        int lowest, highest;
    };
    // The three names go into slot 1 one after another, so the later ones load over a slot already
    // in use.
    for (const Case& c : { Case { "Grumbel 2", 28, 76 }, Case { "corvane", 36, 100 }, Case { "TESSALY", 36, 100 } })
    {
        SCOPED_TRACE(c.name);
        std::string error;
        itf.CreateModule(error, 1, c.name, {}, false);
        auto holder = itf.GetEngine().GetPlayer(0)->GetPluginManager(1)->GetProcessor();
        auto* tracker = dynamic_cast<BaseTrackerProcessor*>(holder.get());
        ASSERT_NE(tracker, nullptr) << error;
        EXPECT_EQ(tracker->Module().GetLowestNote(), c.lowest);
        EXPECT_EQ(tracker->Module().GetHighestNote(), c.highest);
        EXPECT_EQ(tracker->Module().GetSampleRateHz(), 48000);
    }
}

TEST(BaseTrackerEndToEnd, NoHostBlockAllocatesOnceTheTrackerRuns)
{
    for (const char* tracker : { "Grumbel 2", "Corvane" })
    {
        SCOPED_TRACE(tracker);
        long allocations = 0;
        TrackerRun run;
        // With 441 samples a host block completes one or two hops, so both amounts of work are
        // watched.
        run.block = 441;
        run.module = tracker;
        run.audioAllocations = &allocations;
        int voiced = 0;
        RunTrackerInProcessor(RenderBowed({ 43 }, 44100, 1.5, 0.2), run,
                              [&](const VoderirFrame& f, double) { voiced += f.voices.LiveCount() > 0; });
        // Zero allocations would prove little if the tracker had found no voice to work on.
        EXPECT_GT(voiced, 0);
        EXPECT_EQ(allocations, 0);
    }
}
