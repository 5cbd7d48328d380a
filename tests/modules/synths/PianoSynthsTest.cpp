// The two piano processors on tiny tables: names and layouts, the saved state in both forms, the
// block step from note frames to sound, and hostile frames and blocks.
#include "PianoTestTables.h"
#include "RecordingGeneratorVoice.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/LoadData.h"
#include "modules/synths/PianoSynths.h"
#include "support/AllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace piano_tests;

namespace piano_synths_test
{
// Runs both piano processors through their shared Synth interface and checks what a host sees,
// what a saved state restores and what a block of note frames turns into. State enters through the
// constructor, LoadBinary or LoadState. Program and parameter changes wait for the next
// ProcessAudio call, which also turns the frame's voices into MIDI, plays it and replaces the
// signal. The tiny tables are static, so the views handed to the processors stay valid for the
// whole run.
const TinyTables& ElectricTables()
{
    static const TinyTables t = ElectricPianoTables();
    return t;
}
const TinyTables& AcousticTables()
{
    static const TinyTables t = PianoTables();
    return t;
}

// Without an argument the processor starts from its defaults; with one, the constructor itself
// restores the state.
std::unique_ptr<PianoSynth> Piano(const LoadData& data = {})
{
    return std::make_unique<PianoSynth>(data, AcousticTables().View());
}
std::unique_ptr<EPianoSynth> EPiano(const LoadData& data = {})
{
    return std::make_unique<EPianoSynth>(data, ElectricTables().View());
}

// Comparing these bytes covers the program, all twelve values and the name at once, which is how
// the tests show that nothing changed.
std::vector<uint8_t> Saved(VSTHostProcessor& p)
{
    ByteBuffer out;
    p.SaveBinary(out);
    return { out.GetData(), out.GetData() + out.GetLength() };
}

// One block of the frame through the processor; the number of note-ons it sent.
template <class P>
int Block(P& p, const VoderirFrame& frame, SignalBuffer& signal)
{
    p.ProcessAudio(signal, &frame);
    int ons = 0;
    // JUCE's isNoteOn is false for a note-on of velocity 0, so such an event would not be counted.
    for (const auto event : p.GetLastMidi())
        ons += event.getMessage().isNoteOn();
    return ons;
}
}
using namespace piano_synths_test;

TEST(PianoSynths, NamesProgramsParametersAndLayouts)
{
    auto piano = Piano();
    auto epiano = EPiano();
    struct Case
    {
        Synth* p;
        const char *type, *display;
        int programs;
        const char *first, *eleventh;
        int unitIndex;
        const char* text;
    } cases[] = {
        { piano.get(), "MDA Piano", "Piano", 8, "Envelope Decay", "Stretch Tuning", 8, "32 voices" },
        { epiano.get(), "MDA E-Piano", "E-Piano/Rhodes", 5, "Envelope Decay", "Overdrive", 5, "4.19 Hz" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.p->GetName(), c.type);
        EXPECT_EQ(c.p->GetDisplayName(), c.display);
        EXPECT_EQ(c.p->GetKind(), JUCEVSTHostProcessor::synthProcessor);
        EXPECT_EQ(c.p->GetNumPrograms(), c.programs);
        // An index one past the last program and a negative one both read as "Default".
        EXPECT_EQ(c.p->GetProgramName(c.programs), "Default");
        EXPECT_EQ(c.p->GetProgramName(-1), "Default");
        EXPECT_EQ(c.p->GetNumParameters(), 12);
        EXPECT_EQ(c.p->GetParameterName(0), c.first);
        EXPECT_EQ(c.p->GetParameterName(11), c.eleventh);
        // An index past the end gives the last parameter's name.
        EXPECT_EQ(c.p->GetParameterName(12), c.eleventh);
        EXPECT_EQ(c.p->GetParameterText(c.unitIndex), c.text);
        EXPECT_EQ(c.p->GetAppearance(4).width, 3.0f);
        EXPECT_EQ(c.p->GetParameterRows(4), 3);

        juce::PluginDescription d;
        c.p->GetDescription(d);
        EXPECT_EQ(d.name, c.type);
        EXPECT_EQ(d.descriptiveName, c.display);
        EXPECT_EQ(d.fileOrIdentifier, c.type);
        EXPECT_EQ(d.pluginFormatName, "Built-in");
        EXPECT_EQ(d.category, "Synths");
        EXPECT_TRUE(d.isInstrument);
        EXPECT_EQ(d.numOutputChannels, 2);
        EXPECT_EQ(d.lastFileModTime, juce::Time(2016, 1, 1, 1, 1));
        // JUCE counts months from 0, so month 1 is February.
        EXPECT_EQ(d.lastFileModTime.getMonth(), 1);
    }
    const char* const pianoNames[] = { "Envelope Decay", "Envelope Release", "Hardness Offset", "Velocity to Hardness",
                                       "Muffling Filter", "Velocity to Muffling", "Velocity Sensitivity",
                                       "Stereo Width", "Polyphony", "Fine Tuning", "Random Detuning", "Stretch Tuning" };
    const char* const epianoNames[] = { "Envelope Decay", "Envelope Release", "Hardness", "Treble Boost",
                                        "Modulation", "LFO Rate", "Velocity Sense", "Stereo Width",
                                        "Polyphony", "Fine Tuning", "Random Detuning", "Overdrive" };
    // Saved states and layouts refer to parameters by index, so the order of these names matters
    // as much as their wording.
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(piano->GetParameterName(i), pianoNames[i]);
        EXPECT_EQ(epiano->GetParameterName(i), epianoNames[i]);
    }
    EXPECT_EQ(piano->GetProgramName(4), "Concert");
    EXPECT_EQ(epiano->GetProgramName(3), "Autopan");
    EXPECT_EQ(piano->GetParameterText(2), "+0.0 %");
    EXPECT_EQ(piano->GetParameterText(9), "+0.0 cents");

    struct Layout
    {
        Synth* p;
        int columns;
        // Numbers from 0 up are parameter indexes, while -1 and -2 are two kinds of divider
        // between them. Both two-column lists leave out parameter 8; the wider ones hold all
        // twelve.
        std::vector<int> list;
    } layouts[] = {
        { piano.get(), 3, { 0, 1, -1, 2, 3, -2, 4, 5, -1, 6, 7, -2, 8, -1, 9, 10, 11 } },
        { piano.get(), 2, { 0, 1, -1, 2, 3, -1, 4, 5, -2, 6, -1, 7, -1, 9, 10, 11 } },
        { piano.get(), 4, { 0, -1, 1, -1, 2, -2, 3, -1, 4, -1, 5, -2, 6, -1, 7, -1, 8, -2, 9, -1, 10, -1, 11 } },
        { epiano.get(), 2, { 0, 1, -1, 2, 3, -1, 4, -1, 5, -2, 6, -1, 7, -1, 9, 10, -1, 11 } },
        { epiano.get(), 4, { 0, 1, -1, 6, 7, -2, 2, 3, -1, 4, 5, -2, 9, 10, -1, 11, -1, 8 } },
    };
    for (const Layout& l : layouts)
    {
        std::vector<int> got;
        l.p->GroupParameters(l.columns, got);
        EXPECT_EQ(got, l.list) << l.p->GetName() << " in " << l.columns;
    }
}

TEST(PianoSynths, TheStateRestoresProgramValuesAndName)
{
    auto edited = Piano();
    edited->SetCurrentProgram(4);
    // One value is moved away from the program's own, so the state carries both an edit and
    // untouched program values such as 0.648 for parameter 0.
    edited->SetParameter(7, 0.3);
    const std::vector<uint8_t> state = Saved(*edited);
    ASSERT_EQ(state.size(), 76u);

    // The binary entry, and the same bytes as the state text.
    ByteBuffer text;
    ASSERT_TRUE(edited->SaveState(text, nullptr));
    // SaveState writes only the state line, so it is wrapped in a module block to be parsed like a
    // saved file.
    const std::string block = "Module : {\n" + std::string(text.GetData(), text.GetData() + text.GetLength()) + "}";
    const auto tree = TreeTextReader::ParseText(block.data(), block.size());
    ASSERT_NE(tree, nullptr);
    const ByteRange bytes { state.data(), state.data() + state.size() };
    LoadData fromBytes, fromText;
    // Each load data gets one source only, so a failure of one form cannot be hidden by the other.
    fromBytes.bytes = &bytes;
    fromText.tree = tree.get();
    for (const LoadData* data : { &fromBytes, &fromText })
    {
        auto restored = Piano(*data);
        EXPECT_EQ(restored->CurrentProgram(), 4);
        EXPECT_EQ(restored->GetCurrentProgramName(), "Concert");
        EXPECT_FLOAT_EQ(float(restored->GetParameter(7)), 0.3f);
        EXPECT_FLOAT_EQ(float(restored->GetParameter(0)), 0.648f);
        EXPECT_EQ(Saved(*restored), state);
        // The state holds the values of the current program alone, so program 0 still has its
        // default 0.5 and not the edited 0.3.
        restored->SetCurrentProgram(0);
        EXPECT_FLOAT_EQ(float(restored->GetParameter(7)), 0.5f) << "other programs keep their defaults";
    }

    // A name and values of its own; values outside 0..1 are kept within it.
    std::vector<uint8_t> own = state;
    // The name starts at byte 52, after the 4-byte program and twelve 4-byte values. Five bytes
    // are copied so that the terminating zero goes with the four letters.
    std::memcpy(own.data() + 4 + 48, "Mine\0", 5);
    const float wild = 7.0f;
    // Parameter 3 lies at byte 16, 4 + 4 x 3. Its value of 7 has to come back as 1.
    std::memcpy(own.data() + 4 + 4 * 3, &wild, 4);
    auto epiano = EPiano();
    // The bytes came from the acoustic piano: both processors share one layout, and program 4 is
    // also the electric piano's last.
    ASSERT_TRUE(epiano->LoadBinary(own.data(), int(own.size())));
    EXPECT_EQ(epiano->GetCurrentProgramName(), "Mine");
    EXPECT_EQ(epiano->GetParameter(3), 1.0);
    EXPECT_FLOAT_EQ(float(epiano->GetParameter(7)), 0.3f);
}

TEST(PianoSynths, OtherSizesOutOfRangeIndexesAndBadTextsChangeNothing)
{
    auto reference = Piano();
    const std::vector<uint8_t> defaults = Saved(*reference);
    std::vector<uint8_t> good = defaults;
    // Program 2 differs from the default 0, so a malformed state that was applied after all would
    // show in the saved bytes.
    good[0] = 2;
    // The first two are empty and one byte short; the copies become one byte too long and a
    // program out of range.
    std::vector<std::vector<uint8_t>> bad = { {}, std::vector<uint8_t>(good.begin(), good.end() - 1), good, good };
    bad[2].push_back(0);
    bad[3][0] = 8; // one past the programs
    std::vector<uint8_t> negative = good;
    // Four bytes of 0xff are -1 as a signed program number.
    std::memset(negative.data(), 0xff, 4);
    bad.push_back(negative);
    for (const auto& b : bad)
    {
        auto p = Piano();
        EXPECT_FALSE(p->LoadBinary(b.data(), int(b.size()))) << b.size();
        EXPECT_EQ(Saved(*p), defaults) << b.size();
    }
    // These cover an empty value, missing or unreadable data, a wrong or huge number before the
    // dot, a value that is no string, and another key.
    for (const char* text : { "state : \"\"", "state : \"76.\"", "state : \"5.abc\"", "state : \"12.!!!!!!!!!!!!!!!!\"",
                              "state : \"999999999999.AAAA\"", "state : 42", "other : \"76.AAAA\"" })
    {
        const std::string block = std::string("Module : {\n") + text + "\n}";
        const auto tree = TreeTextReader::ParseText(block.data(), block.size());
        LoadData data;
        data.tree = tree.get();
        // The processor is built without data so that LoadState is the only load and its result
        // can be checked.
        auto p = Piano();
        EXPECT_FALSE(p->LoadState(data)) << text;
        EXPECT_EQ(Saved(*p), defaults) << text;
    }
    auto p = Piano();
    // The piano's programs run from 0 to 7, so these are the nearest indexes outside on either
    // side.
    p->SetCurrentProgram(8);
    p->SetCurrentProgram(-1);
    EXPECT_EQ(p->CurrentProgram(), 0);
}

TEST(PianoSynths, ChangesReachTheEngineAtTheNextBlock)
{
    auto p = EPiano();
    p->SetSampleRate(44100.0, 128);
    // The program is chosen before the edit. After the block parameter 4 must hold the edited 0.6,
    // while parameter 5 shows program 3's own 0.65.
    p->SetCurrentProgram(3);
    p->SetParameter(4, 0.6);
    EXPECT_EQ(p->GetEngine().GetCurrentProgram(), 0) << "only the audio thread touches the engine";
    SignalBuffer signal(128);
    VoderirFrame none;
    p->ProcessAudio(signal, &none);
    EXPECT_EQ(p->GetEngine().GetCurrentProgram(), 3);
    EXPECT_FLOAT_EQ(p->GetEngine().GetParameter(4), 0.6f);
    EXPECT_FLOAT_EQ(p->GetEngine().GetParameter(5), 0.65f);
}

TEST(PianoSynths, FramesBecomePianoNotesInPlaceOfTheChainsAudio)
{
    // A whole-tone slide is three keys struck in turn.
    auto p = Piano();
    p->SetSampleRate(44100.0, 128);
    SignalBuffer signal(128);
    FrameSource source;
    source.Start(2001, 57.0f, 100.0f);
    int ons = 0;
    for (int b = 0; b <= 20; ++b)
    {
        ons += Block(*p, source.frame, signal);
        source.Age();
        // The new pitch is heard in the following block. The last block therefore plays 58.9, and
        // the third note-on comes before the slide reaches 59.
        source.frame.voices.voices[0].SetPitch(57.0f + 2.0f * float(b) / 20.0f);
    }
    EXPECT_EQ(ons, 3);

    // Nine voices at once: eight keys sound.
    auto nine = EPiano();
    nine->SetSampleRate(44100.0, 128);
    FrameSource chord;
    // The pitches run from 50 to 66 in whole tones, so no two voices share a key and only the
    // limit can keep the ninth from sounding.
    for (int v = 0; v < 9; ++v)
        chord.Start(3001 + v, 50.0f + 2.0f * float(v), 100.0f);
    EXPECT_EQ(Block(*nine, chord.frame, signal), 8);
    EXPECT_EQ(nine->GetEngine().GetActiveVoices(), 8);

    // Without notes the chain's audio is replaced by silence.
    auto quiet = Piano();
    quiet->SetSampleRate(44100.0, 128);
    SignalBuffer loud(128);
    MonoBlock* m = loud.AsMono();
    std::fill(std::begin(m->samples), std::end(m->samples), 0.5f);
    const VoderirFrame empty;
    quiet->ProcessAudio(loud, &empty);
    const StereoBlock* out = loud.AsStereo();
    // The check runs over the whole buffer and not just the 128 samples of the block, so no input
    // may be left behind the block's end.
    for (int i = 0; i < kMaxSignalSamples; ++i)
        ASSERT_TRUE(out->left[i] == 0.0f && out->right[i] == 0.0f) << i;
}

TEST(PianoSynths, NoAllocationAfterTheFirstBlock)
{
    auto piano = Piano();
    auto epiano = EPiano();
    for (Synth* p : { static_cast<Synth*>(piano.get()), static_cast<Synth*>(epiano.get()) })
    {
        p->SetSampleRate(48000.0, 128);
        SignalBuffer signal(128);
        FrameSource source;
        for (int v = 0; v < 6; ++v)
            source.Start(4001 + v, 48.0f + 3.0f * float(v), 90.0f);
        // Whatever the processor allocates on first use must happen here, before the watch starts
        // to count.
        p->ProcessAudio(signal, &source.frame);
        allocation_counter::ScopedAllocationWatch watch;
        for (int b = 0; b < 50; ++b)
        {
            source.Age();
            // The pitches climb by up to 2.45 semitones over the run, so keys are struck anew
            // while the watch is on. The ended voice adds a release.
            for (int v = 0; v < 6; ++v)
                source.frame.voices.voices[v].SetPitch(48.0f + 3.0f * float(v) + 0.05f * float(b));
            if (b == 25)
                source.End(4001);
            p->ProcessAudio(signal, &source.frame);
        }
        EXPECT_EQ(watch.Count(), 0) << p->GetName();
    }
}

TEST(PianoSynths, HostileFramesAndBlocksLeaveEverySampleFinite)
{
    const float extremes[] = { std::nanf(""), HUGE_VALF, -HUGE_VALF, 1e30f, -1e30f, 0.0f, 127.0f, 1e-38f, 500.0f };
    auto piano = Piano();
    auto epiano = EPiano();
    std::mt19937 random(73);
    for (Synth* p : { static_cast<Synth*>(piano.get()), static_cast<Synth*>(epiano.get()) })
    {
        p->SetSampleRate(44100.0, 128);
        for (int b = 0; b < 400; ++b)
        {
            VoderirFrame frame;
            const int voices = int(random() % 24);
            // The second condition keeps the loop within the frame's capacity, as up to 23 voices
            // can be drawn.
            for (int v = 0; v < voices && v < VoderirFrame::maxVoices; ++v)
            {
                const float pitch = random() % 3 == 0 ? extremes[random() % 9] : float(random() % 140) - 5.0f;
                const float strike = random() % 3 == 0 ? extremes[random() % 9] : float(random() % 128);
                // Identifiers come from only 40 values, so they repeat within a frame and from one
                // block to the next.
                VoderirFrame::Voice voice(int(random() % 40) + 1001, int(random() % 128), strike, pitch, false, 0);
                voice.age = int(random() % 3) + 1;
                frame.voices.AddVoice(voice);
            }
            // In about one block of five the count is overwritten with 17 to 116, whatever number
            // of voices was really added.
            frame.voices.numVoices = random() % 5 == 0 ? 17 + int(random() % 100) : frame.voices.numVoices;
            // Sizes from 0 to 256 include the empty block.
            SignalBuffer signal(int(random() % 257));
            p->ProcessAudio(signal, &frame);
            const StereoBlock* out = signal.AsStereo();
            for (int i = 0; i < kMaxSignalSamples; ++i)
                ASSERT_TRUE(std::isfinite(out->left[i]) && std::isfinite(out->right[i])) << p->GetName() << " " << b;
            // Every fiftieth block a parameter gets NaN or 1e9 in turn, and the blocks that follow
            // must still come out finite.
            if (b % 50 == 0)
                p->SetParameter(int(random() % 12), b % 100 == 0 ? std::nan("") : 1e9);
        }
    }
}
