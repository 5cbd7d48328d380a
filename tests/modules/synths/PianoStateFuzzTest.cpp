// Hostile saved states through both piano processors: "state" lines of mangled base-64 and of
// random text, and binary entries of any size. Each is refused or applied, the processor plays a
// block, and whatever it then saves restores to itself. Runs with a fixed seed; CTest also runs
// it under the "sanitize" label.
#include "PianoTestTables.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/LoadData.h"
#include "modules/synths/PianoSynths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace piano_state_fuzz_test
{
// Saves a randomly set piano processor as text and as bytes, damages both, and loads the result
// into a second processor. That one must hold parameters in range, play a finite block and save a
// state that a third processor reproduces byte for byte. A single generator with a fixed seed runs
// through all rounds and both processor types, so adding or removing a draw changes every case
// after it.
std::vector<uint8_t> BinaryOf(VSTHostProcessor& p)
{
    ByteBuffer out;
    p.SaveBinary(out);
    return { out.GetData(), out.GetData() + out.GetLength() };
}

// The text is copied by length, so a zero byte in it would not cut it short.
std::string StateLine(VSTHostProcessor& p)
{
    ByteBuffer out;
    p.SaveState(out, nullptr);
    return { out.GetData(), out.GetData() + out.GetLength() };
}

template <class P>
void Round(std::mt19937& random, const piano_tests::TinyTables& tables)
{
    P seed(LoadData {}, tables.View());
    // Five is the electric piano's program count, so the index is valid for both processors.
    seed.SetCurrentProgram(int(random() % 5));
    seed.SetParameter(int(random() % 12), double(random() % 1000) / 999.0);
    std::string line = StateLine(seed);
    std::vector<uint8_t> bytes = BinaryOf(seed);
    // Zero edits is a possible draw, so undamaged states go through the same checks.
    const int edits = int(random() % 6);
    for (int e = 0; e < edits; ++e)
    {
        switch (random() % 5)
        {
        case 0: line[random() % line.size()] = char(random() % 256); break;
        case 1: line.insert(line.begin() + long(random() % line.size()), char(32 + random() % 95)); break;
        case 2: line.resize(random() % line.size()); break;
        // Sizes run from 0 to 99 and so fall on both sides of the valid 76.
        case 3: bytes.resize(random() % 100, uint8_t(random())); break;
        default: bytes[random() % bytes.size()] = uint8_t(random()); break;
        }
        // The edits take a remainder by the size, so neither buffer may stay empty for the next
        // one.
        if (line.empty())
            line = "state : ";
        if (bytes.empty())
            bytes.push_back(0);
    }
    const std::string block = "Module : {\n" + line + "\n}";
    const auto tree = TreeTextReader::ParseText(block.data(), block.size());
    const ByteRange range { bytes.data(), bytes.data() + bytes.size() };
    LoadData data;
    // The load data only borrows the tree and the bytes, so both must live until the processor is
    // built.
    data.tree = tree.get();
    data.bytes = &range;
    P loaded(data, tables.View());
    // NaN fails both comparisons, so this rejects it along with values out of range.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(loaded.GetParameter(i) >= 0.0 && loaded.GetParameter(i) <= 1.0) << block;
    loaded.SetSampleRate(44100.0, 128);
    VoderirFrame frame;
    frame.voices.AddVoice(VoderirFrame::Voice(1001, 60, 100.0f, 60.0f, false, 0));
    SignalBuffer signal(128);
    loaded.ProcessAudio(signal, &frame);
    const StereoBlock* out = signal.AsStereo();
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(std::isfinite(out->left[i]) && std::isfinite(out->right[i])) << block;

    const std::vector<uint8_t> saved = BinaryOf(loaded);
    // 76 bytes are 4 for the program, 48 for twelve floats and 24 for the name.
    ASSERT_EQ(saved.size(), 76u);
    const ByteRange again { saved.data(), saved.data() + saved.size() };
    LoadData reload;
    reload.bytes = &again;
    P restored(reload, tables.View());
    ASSERT_EQ(BinaryOf(restored), saved) << block;
}
}

TEST(PianoStateFuzz, HostileStatesAreRefusedOrAppliedAndSaveStably)
{
    const piano_tests::TinyTables electric = piano_tests::ElectricPianoTables(), acoustic = piano_tests::PianoTables();
    std::mt19937 random(73);
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        piano_state_fuzz_test::Round<PianoSynth>(random, acoustic);
        piano_state_fuzz_test::Round<EPianoSynth>(random, electric);
    }
}
