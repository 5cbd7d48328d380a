/*
 * Plays one synthesised performance through a newly built rack for each mode and compares a
 * condensed record of the output with stored constants. Play reduces a run to a Snapshot: a count
 * of MIDI events, two hashes and a readable list of note-ons. Check then compares that record with
 * the expected one, or prints it. The hashes only tell that something differs, while the note-on
 * list shows where. The order and width of the values fed to a hash are part of the stored
 * constants, so changing either means new snapshots even if the tracking is the same.
 */
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/PluckedStrings.h"
#include "support/StartupRack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The start-up rack, as a host runs it, fed the same synthesised playing in every mode: its MIDI
// (every event's position and bytes) and the tracker's frames (every voice's note, age, pitch,
// level and brightness, bit for bit) match a snapshot taken before the tracker's cost was cut, so
// a faster form of a step cannot change a note unseen. STRANDEL_GOLDEN=print prints fresh
// snapshots instead of checking them.
namespace
{
// The stored snapshots hold only for this rate and block size, since note-ons are listed by block
// number. Block 75, for example, starts at sample 75 * 128 = 9600, about 0.218 s into the audio.
constexpr int kRate = 44100, kBlock = 128;

// The expected values below are brace-initialised in this field order, so a reordered field would
// silently shift them.
struct Snapshot
{
    int events = 0;
    uint64_t midiHash = 0, frameHash = 0;
    std::vector<std::pair<int, int>> noteOns; // host block, note
};

struct Hash
{
    uint64_t value = 1469598103934665603ull; // FNV-1a
    void Add(const void* data, size_t size)
    {
        // The xor comes before the multiplication, so the result depends on the order of the
        // bytes. The product wraps modulo 2^64, which is well defined for an unsigned type.
        for (size_t i = 0; i < size; ++i)
            value = (value ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    }
    // Hashes the value's own bytes, so an int and a 64-bit integer of equal value give different
    // results, as do 0.0f and -0.0f. Pass plain scalars: a struct's padding bytes could vary
    // between runs.
    template <typename T> void Add(T v) { Add(&v, sizeof v); }
};

// Feeds whole blocks only; a remainder shorter than kBlock at the end is not played. Without a
// processor the Snapshot stays empty, and the test reports that through its zero event count.
Snapshot Play(float polyphony, const std::vector<float>& audio)
{
    Snapshot s;
    startup_rack::Rack rack = startup_rack::Make(polyphony, kRate, kBlock);
    if (rack.processor == nullptr)
        return s;
    Hash midi, frames;
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer out;
    out.ensureSize(16384);
    for (size_t at = 0, block = 0; at + kBlock <= audio.size(); at += kBlock, ++block)
    {
        // processBlock works in place, so both channels are filled again from the mono audio for
        // each block.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, audio.data() + at, kBlock);
        out.clear();
        rack.processor->processBlock(buffer, out);
        for (const auto meta : out)
            {
            ++s.events;
            // Hashes the position from the start of the audio, not within the block: sample 5 of
            // block 2 counts as 2 * 128 + 5 = 261.
            midi.Add(int(block) * kBlock + meta.samplePosition);
            midi.Add(meta.data, size_t(meta.numBytes));
            const auto m = meta.getMessage();
            // JUCE does not count a note-on of velocity 0 as a note-on here, so such note-offs
            // stay out of the list.
            if (m.isNoteOn())
                s.noteOns.push_back({ int(block), m.getNoteNumber() });
        }
        const VoderirFrame& f = rack.tracker->OutputFrame();
        // The count goes in first, so blocks without a live voice also change the hash.
        frames.Add(f.voices.LiveCount());
        for (int v = 0; v < f.voices.LiveCount(); ++v)
            {
            const auto& voice = f.voices.voices[v];
            frames.Add(voice.note);
            frames.Add(voice.tag);
            frames.Add(voice.Age());
            for (float x : { voice.Pitch(), voice.Level(), voice.Brightness() })
                frames.Add(x);
        }
    }
    rack.processor->releaseResources();
    s.midiHash = midi.value;
    s.frameHash = frames.value;
    return s;
}

void Check(const char* mode, const Snapshot& got, const Snapshot& expected)
{
    const char* golden = std::getenv("STRANDEL_GOLDEN");
    // Printing replaces the comparisons, so this mode proves nothing about the output. The text
    // has the form of the initialisers in the table below.
    if (golden != nullptr && std::string(golden) == "print")
    {
        std::printf("%s: { %d, 0x%016llxull, 0x%016llxull, {", mode, got.events, (unsigned long long)got.midiHash,
                    (unsigned long long)got.frameHash);
        for (const auto& [block, note] : got.noteOns)
            std::printf(" { %d, %d },", block, note);
        std::printf(" } }\n");
        return;
    }
    // The note-ons first: a difference there says which note moved.
    EXPECT_EQ(got.noteOns, expected.noteOns) << mode;
    EXPECT_EQ(got.events, expected.events) << mode;
    EXPECT_EQ(got.midiHash, expected.midiHash) << mode;
    EXPECT_EQ(got.frameHash, expected.frameHash) << mode;
}
} // namespace

TEST(StartupRackSnapshot, MidiAndFramesInEveryMode)
{
    const std::vector<float> audio = RenderMixedPlaying(kRate);
    const struct
    {
        const char* mode;
        float polyphony;
        Snapshot expected;
    } cases[] = {
        { "mono", 0.0f,
          { 4784, 0xc967c2269928b996ull, 0x2c5fa09033b141afull,
            {
              { 75, 40 }, { 181, 40 }, { 185, 44 }, { 189, 43 }, { 293, 43 }, { 301, 47 }, { 405, 52 },
              { 517, 55 }, { 627, 59 }, { 737, 64 }, { 847, 71 }, { 957, 76 }, { 1067, 81 }, { 1179, 57 },
              { 1453, 62 }, { 1763, 40 }, { 1777, 52 }, { 1781, 40 }, { 1785, 52 }, { 1795, 52 }, { 1863, 40 },
              { 2133, 64 }, { 2211, 45 }, { 2253, 52 }, { 2295, 57 }, { 2339, 60 }, { 2383, 64 } } } },
        { "poly", 0.5f,
          { 11040, 0x29979716eaf0d623ull, 0x2997770cff7dad3full,
            {
              { 75, 41 }, { 77, 40 }, { 189, 43 }, { 297, 47 }, { 409, 52 }, { 519, 55 }, { 627, 59 },
              { 737, 64 }, { 847, 71 }, { 957, 76 }, { 1067, 81 }, { 1177, 57 }, { 1269, 58 }, { 1313, 59 },
              { 1453, 62 }, { 1763, 41 }, { 1767, 40 }, { 1777, 47 }, { 1781, 52 }, { 1785, 59 }, { 1787, 56 },
              { 1795, 40 }, { 1795, 64 }, { 2213, 45 }, { 2255, 52 }, { 2297, 57 }, { 2339, 60 }, { 2381, 64 } } } },
        { "expressive", 1.0f,
          { 10044, 0xea811ea969808ddbull, 0x95b909e5292a5e77ull,
            {
              { 77, 40 }, { 185, 44 }, { 297, 47 }, { 409, 52 }, { 517, 55 }, { 627, 59 }, { 739, 64 },
              { 849, 71 }, { 959, 76 }, { 1069, 81 }, { 1177, 57 }, { 1455, 62 }, { 1763, 41 }, { 1773, 40 },
              { 1777, 47 }, { 1785, 59 }, { 1787, 56 }, { 1789, 52 }, { 1795, 64 }, { 2213, 45 }, { 2255, 52 },
              { 2297, 57 }, { 2339, 60 }, { 2381, 64 } } } },
    };
    for (const auto& c : cases)
    {
        const Snapshot got = Play(c.polyphony, audio);
        // Ends the whole test, so the modes after a silent one are not run, in print mode as well.
        ASSERT_GT(got.events, 0) << c.mode << ": the start-up rack sent no MIDI";
        Check(c.mode, got, c.expected);
    }
}
