// The note frame's translation to MIDI, byte for byte, block by block.
#include "modules/midi/NoteFrameMidi.h"

#include "modules/framework/ModulationDesc.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace note_frame_midi_test
{

namespace
{
std::string Hex(const juce::MidiBuffer& midi)
{
    std::string text;
    for (const juce::MidiMessageMetadata m : midi)
        for (int i = 0; i < m.numBytes; ++i)
        {
            char b[4];
            std::snprintf(b, sizeof b, "%02X", m.data[i]);
            text += (text.empty() ? "" : " ") + std::string(b);
        }
    return text;
}

VoderirFrame::Voice MakeVoice(int id, int note, float pitch, float strike = 100.0f, bool legato = false)
{
    return VoderirFrame::Voice(id, note, strike, pitch, legato, 0);
}

// The caller's side: the note map and the previous frame kept from block to block.
struct Translator
{
    explicit Translator(const FrameToMidiSettings& chosen) : settings(chosen) {}

    FrameToMidiSettings settings;
    SoundingNoteMap notes;
    VoderirFrame previous;
    VoderirFrame frame;
    MidiControllerCache* cache = nullptr;

    std::string Block()
    {
        juce::MidiBuffer midi;
        ConvertFrameToMIDI(frame, previous, notes, midi, settings, cache);
        previous = frame;
        frame.voices.IncrementAges();
        return Hex(midi);
    }
    void Add(const VoderirFrame::Voice& v) { frame.voices.AddVoice(v); }
    void SetPitch(int id, float pitch) { frame.voices.FindVoice(id)->pitchHistory.Push(pitch); }
};

FrameToMidiSettings Mpe(int bendRange)
{
    FrameToMidiSettings s;
    s.mpe = true;
    s.multiChannel = true;
    s.bendRange = bendRange;
    s.legatoLimit = 12;
    s.pressureMode = 0;
    return s;
}

FrameToMidiSettings Legacy(int channel, int bendRange)
{
    FrameToMidiSettings s;
    s.channel = channel;
    s.bendRange = bendRange;
    return s;
}

FrameToMidiSettings MultiChannel(int legatoLimit)
{
    FrameToMidiSettings s;
    s.multiChannel = true;
    s.bendRange = 2;
    s.legatoLimit = legatoLimit;
    return s;
}
}

TEST(SemitonesToPitchBend, TableOfBendsAndRanges)
{
    struct Case
    {
        double semitones;
        int range;
        int position;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : { Case { 0.3, 48, 8243 }, Case { 0.5, 2, 10240 }, Case { -48, 48, 1 }, Case { 48, 48, 16383 },
                           Case { 0.0, 2, 8192 }, Case { 5.0, 0, 8192 }, Case { -1.0, -3, 8192 }, Case { inf, 2, 16383 },
                           Case { -inf, 2, 1 }, Case { std::nan(""), 2, 8192 } })
        EXPECT_EQ(SemitonesToPitchBend(c.semitones, c.range), c.position) << c.semitones << " / " << c.range;
}

TEST(ConvertFrameToMIDI, NewVoicesInEachFormat)
{
    {
        Translator t { Mpe(48) };
        t.Add(MakeVoice(1, 60, 60.3f, 90.0f));
        EXPECT_EQ(t.Block(), "E1 33 40 91 3C 5A"); // the wheel before the note
    }
    {
        // A single legacy voice carries a wheel message in every block.
        Translator t { Legacy(5, 2) };
        t.Add(MakeVoice(1, 60, 60.5f));
        EXPECT_EQ(t.Block(), "E4 00 50 94 3C 64");
        EXPECT_EQ(t.Block(), "E4 00 50");
    }
    {
        // Two legacy voices: centred wheels only.
        Translator t { Legacy(1, 2) };
        t.Add(MakeVoice(1, 60, 60.5f));
        t.Add(MakeVoice(2, 64, 63.2f));
        EXPECT_EQ(t.Block(), "E0 00 40 E0 00 40 90 3C 64 90 40 64");
        EXPECT_EQ(t.Block(), "E0 00 40 E0 00 40");
    }
    {
        // Channels 2 to 9; the ninth voice gets nothing for its whole life.
        Translator t { MultiChannel(7) };
        for (int i = 0; i < 9; ++i)
            t.Add(MakeVoice(10 + i, 50 + i, float(50 + i)));
        std::string expected;
        for (int i = 0; i < 8; ++i)
        {
            char m[32];
            std::snprintf(m, sizeof m, "%sE%X 00 40 9%X %02X 64", i == 0 ? "" : " ", i + 1, i + 1, 50 + i);
            expected += m;
        }
        EXPECT_EQ(t.Block(), expected);
        EXPECT_EQ(t.notes.Size(), 8);
        EXPECT_EQ(t.notes.Find(18), nullptr);
        t.frame.voices.RemoveVoice(10); // frees channel 2, but the ninth voice is no longer new
        EXPECT_EQ(t.Block().find("99"), std::string::npos);
    }
}

TEST(ConvertFrameToMIDI, VelocitiesRoundAndStayInOneTo127)
{
    struct Case
    {
        float strike;
        const char* noteOn;
    };
    for (const Case& c : { Case { 0.3f, "91 3C 01" }, Case { 126.6f, "91 3C 7F" }, Case { 64.5f, "91 3C 41" },
                           Case { 500.0f, "91 3C 7F" }, Case { std::nanf(""), "91 3C 01" } })
    {
        Translator t { MultiChannel(7) };
        t.Add(MakeVoice(1, 60, 60.0f, c.strike));
        EXPECT_EQ(t.Block(), std::string("E1 00 40 ") + c.noteOn) << c.strike;
    }
}

TEST(ConvertFrameToMIDI, ReleasesAndPressure)
{
    // MPE with channel pressure: pressure 0 before the note-off, and around a new note.
    ModulationDesc pressure(ModulationDesc::PRESSURE);
    Translator t { Mpe(48) };
    t.settings.pressureMode = 1;
    t.settings.pressureSource = &pressure;
    t.Add(MakeVoice(1, 60, 60.0f, 90.0f));
    t.frame.voices.voices[0].SetLevel(63.5f);
    EXPECT_EQ(t.Block(), "E1 00 40 D1 00 D1 40 91 3C 5A");
    t.frame.voices.Clear();
    EXPECT_EQ(t.Block(), "D1 00 81 3C 00");
    EXPECT_EQ(t.notes.Size(), 0);
    EXPECT_EQ(t.Block(), "");

    // Poly aftertouch in the legacy format, after the note.
    Translator legacy { Legacy(3, 2) };
    legacy.settings.pressureMode = 1;
    legacy.settings.pressureSource = &pressure;
    legacy.Add(MakeVoice(1, 60, 60.0f, 90.0f));
    legacy.frame.voices.voices[0].SetLevel(127.0f);
    EXPECT_EQ(legacy.Block(), "E2 00 40 92 3C 5A A2 3C 7F");
}

// Controller 74 follows the brightness knob's own setting: a brightness descriptor's beat-time
// value is always 0, so only the knob tells whether it is sent.
TEST(ConvertFrameToMIDI, MpeBrightnessGoesOutAsController74WhileTheKnobIsUp)
{
    struct Case
    {
        double knob;
        const char* block;
    };
    // Knob 0.7, brightness 0.25: 0.7 x 2 x 0.25 = 0.35, 44 (0x2C) on the member channel.
    for (const Case& c : { Case { 0.7, "E1 00 40 B1 4A 2C 91 3C 5A" }, Case { 0.0, "E1 00 40 91 3C 5A" } })
    {
        ModulationDesc brightness(ModulationDesc::BRIGHTNESS);
        brightness.SetValue(c.knob);
        EXPECT_EQ(brightness.Value(), 0.0) << "no beat-time value";
        Translator t { Mpe(48) };
        t.settings.brightnessSource = &brightness;
        t.Add(MakeVoice(1, 60, 60.0f, 90.0f));
        t.frame.voices.voices[0].SetBrightness(0.25f);
        EXPECT_EQ(t.Block(), c.block) << c.knob;
        const bool sentAgain = t.Block().find("B1 4A") != std::string::npos;
        EXPECT_EQ(sentAgain, c.knob > 0.0) << "in every block while the note lasts";
    }

    // Outside MPE controller 74 is never sent.
    ModulationDesc brightness(ModulationDesc::BRIGHTNESS);
    brightness.SetValue(0.7);
    Translator multi { MultiChannel(12) };
    multi.settings.brightnessSource = &brightness;
    multi.Add(MakeVoice(1, 60, 60.0f, 90.0f));
    EXPECT_EQ(multi.Block(), "E1 00 40 91 3C 5A");
}

TEST(ConvertFrameToMIDI, LegatoPairs)
{
    struct Case
    {
        const char* what;
        FrameToMidiSettings settings;
        int secondNote;
        const char* second;
    };
    for (const Case& c : {
             // MPE: the held note bends to the new voice's pitch.
             Case { "mpe bend", Mpe(48), 62, "E1 55 42" },
             // Other formats: overlapping note-on and note-off on the same channel.
             Case { "pair at 12", MultiChannel(12), 72, "91 48 64 81 3C 00 E1 00 40" },
             // Too far apart to pair: a release and a new note.
             Case { "13 unpaired", MultiChannel(12), 73, "81 3C 00 E1 00 40 91 49 64" },
             // MPE pairs no further than half the bend range.
             Case { "mpe limit", Mpe(4), 63, "81 3C 00 E1 00 40 91 3F 64" },
             // A legato voice at the same rounded pitch is not a transition.
             Case { "same pitch", MultiChannel(12), 60, "81 3C 00 E1 00 40 91 3C 64" } })
    {
        Translator t { c.settings };
        t.Add(MakeVoice(1, 60, 60.0f));
        t.Block();
        t.frame.voices.Clear();
        t.Add(MakeVoice(2, c.secondNote, float(c.secondNote), 100.0f, true));
        EXPECT_EQ(t.Block(), c.second) << c.what;
        ASSERT_NE(t.notes.Find(2), nullptr) << c.what;
        EXPECT_EQ(t.notes.Find(1), nullptr) << c.what;
    }
}

TEST(ConvertFrameToMIDI, MpePairsBeyondHalfTheRangeStartANewNote)
{
    Translator t { Mpe(48) };
    t.Add(MakeVoice(1, 60, 60.0f));
    t.Add(MakeVoice(5, 40, 40.0f));
    t.Block(); // channels 2 and 3
    // 12 apart: a pure pitch move on the held note 60.
    t.frame.voices.RemoveVoice(1);
    t.Add(MakeVoice(2, 72, 72.0f, 100.0f, true));
    EXPECT_EQ(t.Block(), "E2 00 40 E1 00 50");
    // The next pair lies 25 semitones from the held note: it ends and the voice starts anew on the
    // lowest free channel, the one just freed.
    t.frame.voices.RemoveVoice(2);
    t.Add(MakeVoice(3, 85, 85.0f, 100.0f, true));
    EXPECT_EQ(t.Block(), "81 3C 00 E2 00 40 E1 00 40 91 55 64");
}

TEST(ConvertFrameToMIDI, MappedControllersWithAndWithoutACache)
{
    ModulationDesc source(ModulationDesc::ZERO);
    source.SetValue(0.5);
    MidiControllerCache cache;
    Translator cached { Legacy(1, 0) };
    cached.settings.mappings[0] = { 7, &source };
    cached.cache = &cache;
    EXPECT_EQ(cached.Block(), "B0 07 40");
    EXPECT_EQ(cached.Block(), "");
    cached.settings.mappings[0].source = nullptr;
    EXPECT_EQ(cached.Block(), "B0 07 00"); // the stale value is reset once
    EXPECT_EQ(cached.Block(), "");

    Translator plain { Legacy(1, 0) };
    plain.settings.mappings[0] = { 7, &source };
    EXPECT_EQ(plain.Block(), "B0 07 40");
    EXPECT_EQ(plain.Block(), "B0 07 40");
    plain.settings.mappings[0].source = nullptr;
    EXPECT_EQ(plain.Block(), "");
}

TEST(MatchLegatoTransitions, ClosestPairsFirstAndOnlyLegatoVoices)
{
    VoderirFrame previous, frame;
    previous.voices.AddVoice(MakeVoice(1, 60, 60.0f));
    previous.voices.AddVoice(MakeVoice(2, 67, 67.0f));
    frame.voices.AddVoice(MakeVoice(9, 66, 66.4f, 100.0f, true)); // 1 from voice 2, 6 from voice 1
    frame.voices.AddVoice(MakeVoice(8, 62, 61.6f, 100.0f, true)); // rounds to 62: 2 from voice 1
    frame.voices.AddVoice(MakeVoice(7, 61, 61.0f, 100.0f, false)); // not legato
    VoiceIdList released, started;
    LegatoPairList pairs;
    MatchLegatoTransitions(frame, previous, released, pairs, started, 7);
    ASSERT_EQ(pairs.count, 2);
    EXPECT_EQ(pairs.pairs[0].started, 9);
    EXPECT_EQ(pairs.pairs[0].released, 2);
    EXPECT_EQ(pairs.pairs[1].started, 8);
    EXPECT_EQ(pairs.pairs[1].released, 1);
    EXPECT_EQ(released.count, 0);
    ASSERT_EQ(started.count, 1);
    EXPECT_EQ(started.ids[0], 7);
}

TEST(ConvertFrameToMIDI, HostileFramesStayInTheMidiRange)
{
    Translator t { Mpe(48) };
    t.settings.pressureMode = 1;
    ModulationDesc pressure(ModulationDesc::PRESSURE);
    t.settings.pressureSource = &pressure;
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    t.Add(MakeVoice(1, 500, nan, inf));
    t.Add(MakeVoice(2, -40, -inf, nan));
    t.Add(MakeVoice(3, 64, 1e30f, -5.0f));
    t.frame.voices.numVoices = 40; // counts from outside are limited to 16
    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer midi;
        ConvertFrameToMIDI(t.frame, t.previous, t.notes, midi, t.settings);
        for (const juce::MidiMessageMetadata m : midi)
            for (int i = 1; i < m.numBytes; ++i)
                EXPECT_LT(m.data[i], 0x80) << Hex(midi);
        t.previous = t.frame;
        t.frame.voices.IncrementAges();
    }
    EXPECT_LE(t.notes.Size(), SoundingNoteMap::capacity);
}
} // namespace note_frame_midi_test
