/*
 * Saves loopers to indented text plus a binary phrase resource, loads them back, and compares
 * text, bytes and restored values. A rig supplies a fake host and an archive folder, and a probe
 * type makes the looper's publishing calls public so that phrases need no recording. Saving puts
 * the resource into the folder and names it in the text's notes key, so a full reload needs both
 * the text and a folder holding that file. Some tests instead pass hand-made or shortened bytes
 * straight to the resource reader.
 */
#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "app/TreeTextReader.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/looper/LooperModules.h"
#include "../framework/FakeModuleAPI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A looper whose phrases a test can place directly.
struct LooperStateProbe : LooperModule
{
    using LooperModule::LooperModule;
    using LooperModule::PublishPhrase;
    using LooperModule::SetLoopLength;
};

// Declare a rig before its loopers, so that they are destroyed first, while the host, folder and
// phrase arrays still exist. The slot number shows up in saved data: slot 7 writes looper 7.bin,
// and the ids of loaded phrases are derived from the slot too.
struct LooperStateRig
{
    FakeModuleAPI api;
    ArchiveFileTree folder;
    // Owns the pitch and level arrays whose raw pointers go to PublishPhrase. Growing the vector
    // moves the unique_ptrs but not the floats, so a pointer taken before the next emplace_back
    // stays valid.
    std::vector<std::unique_ptr<float[]>> keep;
    std::vector<std::unique_ptr<LiveTracks::HarmonicStep[]>> keepSteps;

    explicit LooperStateRig(int slot) { api.hostSlot = slot; }

    // Builds a looper from the inner lines of a state block, or with no tree set when text is
    // empty. The parsed tree is a local that dies on return, so the constructor has to finish with
    // it.
    std::unique_ptr<LooperStateProbe> Make(const std::string& text = {}, bool withFolder = true)
    {
        std::unique_ptr<TreeTextNode> tree;
        LoadData data;
        if (!text.empty())
        {
            const std::string block = "state : {\n" + text + "}\n";
            tree = TreeTextReader::ParseText(block.c_str(), block.size());
            EXPECT_NE(tree, nullptr);
            data.tree = tree.get();
        }
        data.folder = withFolder ? &folder : nullptr;
        return std::make_unique<LooperStateProbe>(api, data);
    }
    // pitch and level must have the same length: both buffers are sized from pitch, and a longer
    // level would be copied past the end of its own. The id 4711 is not part of the saved record,
    // so a reload gives the phrase another one.
    void AddPhrase(LooperStateProbe& m, int start, const std::vector<float>& pitch, const std::vector<float>& level,
                   float amplitude)
    {
        const size_t n = pitch.size();
        keep.emplace_back(new float[n]);
        std::copy(pitch.begin(), pitch.end(), keep.back().get());
        float* p = keep.back().get();
        keep.emplace_back(new float[n]);
        std::copy(level.begin(), level.end(), keep.back().get());
        float* l = keep.back().get();
        keepSteps.emplace_back(new LiveTracks::HarmonicStep[n]);
        for (size_t i = 0; i < n; ++i)
            std::fill_n(keepSteps.back()[i].amplitude, 11, amplitude);
        m.PublishPhrase(4711, start, int(n), p, l, keepSteps.back().get());
    }
    std::string Saved(LooperStateProbe& m, bool withFolder = true)
    {
        ByteBuffer writer;
        m.Save(writer, withFolder ? &folder : nullptr);
        return writer.ToIndentedText();
    }
    std::vector<uint8_t> Resource(const std::string& name)
    {
        ByteBuffer b;
        // ReadFile reports failure through a non-empty string. A missing file therefore looks the
        // same to the caller as a file with no bytes.
        if (!folder.ReadFile(name, b).empty())
            return {};
        return { b.GetData(), b.GetData() + b.GetLength() };
    }
};

std::vector<uint8_t> LooperBytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

TEST(LooperState, PhraseRecordBytesAndReload)
{
    LooperStateRig rig(7);
    auto m = rig.Make();
    rig.AddPhrase(*m, -2, { 60.0f, 60.5f, 61.004f }, { 1.0f, 2.0f, 3.0f }, 1.0f);
    m->SetLoopLength(10);
    m->LevelCurveA()[1] = 1.0f;
    const std::string text = rig.Saved(*m);
    EXPECT_NE(text.find("notes : \"looper 7.bin\""), std::string::npos) << text;
    const size_t order[] = { text.find("length : 10"), text.find("samplerate : 44100"), text.find("bpm : 120.00"),
                             text.find("buffersize : 128"), text.find("notes : ") };
    // find returns npos, the largest size_t, for a missing key, so the absence of any of the first
    // four also fails the comparison with its successor.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_LT(order[i - 1], order[i]) << text;
    EXPECT_EQ(text.find("playback"), std::string::npos) << "plain controls are not stored";

    const std::vector<uint8_t> bytes = rig.Resource("looper 7.bin");
    // Little-endian 32-bit fields come first: version 1, one phrase, start -2, three steps. Pitch
    // and level follow as big-endian 16-bit hundredths, so 60.5 becomes 6050, or 0x17A2, and level
    // 3.0 becomes 300, or 0x012C.
    std::vector<uint8_t> expected = LooperBytes({ 1, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0x17, 0x70,
                                                  0x17, 0xA2, 0x17, 0xD4, 0x00, 0x64, 0x00, 0xC8, 0x01, 0x2C });
    // Three steps of 11 harmonics give 33 values, and an amplitude of 1.0 is stored as 100.
    for (int r = 0; r < 33; ++r)
        expected.insert(expected.end(), { 0x00, 0x64 });
    // A level curve is a four-byte length and then one byte per loop step, with 1.0 stored as 255.
    for (int curve = 0; curve < 2; ++curve)
    {
        expected.insert(expected.end(), { 10, 0, 0, 0 });
        for (int i = 0; i < 10; ++i)
            expected.push_back(curve == 0 && i == 1 ? 255 : 0);
    }
    EXPECT_EQ(bytes, expected);

    // Loading in slot 3 a file still called looper 7.bin shows that the name is taken from the
    // notes key, not from the loading slot.
    LooperStateRig other(3);
    other.folder.WriteFile("looper 7.bin", bytes.data(), int(bytes.size()));
    auto back = other.Make(text);
    ASSERT_EQ(back->PhraseCount(), 1);
    const LiveTracks::Phrase& p = back->PhraseAt(0);
    EXPECT_EQ(p.start, -2);
    EXPECT_FLOAT_EQ(p.pitch[2], 61.0f);
    EXPECT_FLOAT_EQ(p.level[2], 3.0f);
    EXPECT_NEAR(p.harmonics[1].amplitude[10], 1.0f, 1e-4f);
    // Slot 3 and place 0 in the resource give 846657.
    EXPECT_EQ(p.id, 3 * 282219 + 0);
    EXPECT_EQ(back->LoopLength(), 10);
    EXPECT_FLOAT_EQ(back->LevelCurveA()[1], 1.0f);
}

TEST(LooperState, EmptyLooperAndCablesAndFolder)
{
    LooperStateRig rig(2);
    auto m = rig.Make();
    const std::string text = rig.Saved(*m);
    EXPECT_EQ(text, "length : 0\nsamplerate : 44100\nbpm : 120.00\nbuffersize : 128\n");
    EXPECT_TRUE(rig.Resource("looper 2.bin").empty());

    ByteBuffer none;
    // Without a folder Save refuses and leaves the buffer empty, so the caller gets no partial
    // state.
    EXPECT_FALSE(m->Save(none, nullptr));
    EXPECT_EQ(none.GetLength(), 0);

    ASSERT_TRUE(rig.api.Connect(5, 3, 2, LooperModule::kRecord));
    const std::string cabled = rig.Saved(*m);
    EXPECT_NE(cabled.find("record"), std::string::npos) << cabled;
    EXPECT_EQ(cabled.find("inputA"), std::string::npos);
    // Clearing the row first means that the cable found below can only come from the loaded text.
    rig.api.Row(rig.api.edit, 2)[LooperModule::kRecord] = ModulationDesc();
    auto back = rig.Make(cabled);
    EXPECT_EQ(rig.api.Row(rig.api.edit, 2)[LooperModule::kRecord].kind, int(ModulationDesc::CABLE));
    EXPECT_EQ(rig.api.Row(rig.api.edit, 2)[LooperModule::kRecord].sourceHost, 5);
}

TEST(LooperState, LoadKeysNamesAndVersions)
{
    struct Case
    {
        const char* text;
        bool loads;
        double bpm;
        const char* message;
    };
    // bpm becomes 10 both when absent and when given as 0. Only the quoted, path-free .bin name is
    // reported as missing; the other extension, the unquoted name and the name with a path are
    // passed over silently. A missing file still counts as loaded, while a resource of version 2
    // makes Load return false.
    const Case cases[] = {
        { "length : 0\nbpm : 0\n", true, 10.0, "" },
        { "length : 5\nbpm : 90.5\nnotes : \"take.WAV\"\n", true, 90.5, "" },
        { "length : 5\nnotes : \"looper 3.bin\"\n", true, 10.0, "Cannot load file: looper 3.bin" },
        { "length : 5\nnotes : looper 3.bin\n", true, 10.0, "" },
        { "length : 5\nnotes : \"../looper 3.bin\"\n", true, 10.0, "" },
        { "length : 5\nnotes : \"bad.bin\"\n", false, 10.0, "" },
    };
    for (const Case& c : cases)
    {
        LooperStateRig rig(3);
        const std::vector<uint8_t> version2 = LooperBytes({ 2, 0, 0, 0, 0, 0, 0, 0 });
        rig.folder.WriteFile("bad.bin", version2.data(), int(version2.size()));
        // Built without text so that Load can be called directly, since a constructor could not
        // hand back its result.
        auto m = rig.Make();
        const std::string block = std::string("state : {\n") + c.text + "}\n";
        auto tree = TreeTextReader::ParseText(block.c_str(), block.size());
        ASSERT_NE(tree, nullptr);
        LoadData data;
        data.tree = tree.get();
        data.folder = &rig.folder;
        EXPECT_EQ(m->Load(data), c.loads) << c.text;
        EXPECT_DOUBLE_EQ(m->RecordedBpm(), c.bpm) << c.text;
        EXPECT_EQ(rig.api.messages.empty() ? std::string() : rig.api.messages.back(), c.message) << c.text;
        EXPECT_EQ(m->PhraseCount(), 0);
    }
    LooperStateRig rig(3);
    auto m = rig.Make("length : 99999999\n");
    EXPECT_EQ(m->LoopLength(), 0) << "a length a save could not write reads as 0";
}

TEST(LooperState, LongLoopRoundTripAndTruncatedResources)
{
    LooperStateRig rig(4);
    auto m = rig.Make();
    rig.AddPhrase(*m, 24000, std::vector<float>(500, 64.0f), std::vector<float>(500, 5.0f), 0.25f);
    m->SetLoopLength(25000);
    m->LevelCurveB()[19999] = 0.5f;
    const std::string text = rig.Saved(*m);
    const std::vector<uint8_t> bytes = rig.Resource("looper 4.bin");
    // Two four-byte counts, the phrase's start and length, 13 two-byte values for each of 500
    // steps, and two curves of 4 + 25000 bytes: 63024 in all.
    ASSERT_EQ(bytes.size(), 8 + 8 + 26 * 500 + 2 * (4 + 25000));
    auto back = rig.Make(text);
    ASSERT_EQ(back->PhraseCount(), 1);
    EXPECT_EQ(back->LoopLength(), 25000);
    EXPECT_EQ(back->PhraseAt(0).start, 24000);
    // 0.5 scales to 127.5 and is stored as 128, so it comes back slightly above a half.
    EXPECT_NEAR(back->LevelCurveB()[19999], 128.0f / 255.0f, 1e-6f);

    // Every cut of the resource, and hostile counts: a partial loop, never a read past the data.
    for (size_t cut = 0; cut <= bytes.size(); cut += 997)
    {
        auto t = rig.Make();
        // The version takes four bytes, and once it is read the call succeeds even if the rest is
        // cut short. In strides of 997 only the cut at 0 falls below that.
        EXPECT_EQ(t->ReadPhraseResource(bytes.data(), int(cut)), cut >= 4) << cut;
        EXPECT_LE(t->PhraseCount(), 1);
    }
    // In order: huge phrase and step counts, a step count of -1, a curve length far beyond the two
    // bytes present, and a phrase count of -1. The version is valid in all four, so the read still
    // returns true.
    const std::vector<uint8_t> hostile[] = {
        LooperBytes({ 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F }),
        LooperBytes({ 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF }),
        LooperBytes({ 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2 }),
        LooperBytes({ 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF }),
    };
    for (const auto& h : hostile)
    {
        auto t = rig.Make();
        EXPECT_TRUE(t->ReadPhraseResource(h.data(), int(h.size())));
        EXPECT_EQ(t->PhraseCount(), 0);
    }
}
TEST(LooperState, PhrasesThatTheArenaCannotHoldAreSkipped)
{
    ByteBuffer b;
    b.AppendInt32(1);
    const int sizes[] = { 90000, 90000, 5 }; // 56 bytes a step: the second no longer fits
    b.AppendInt32(3);
    for (int s : sizes)
    {
        b.AppendInt32(7);
        b.AppendInt32(s);
        // Pitch, level and 11 harmonics make 13 values a step. The skipped phrase still occupies
        // 2,340,000 bytes, which the reader must step over to reach the third one.
        for (int i = 0; i < 13 * s; ++i)
            b.AppendUInt16BE(6000);
    }
    LooperStateRig rig(1);
    auto m = rig.Make();
    EXPECT_TRUE(m->ReadPhraseResource(b.GetData(), b.GetLength()));
    ASSERT_EQ(m->PhraseCount(), 2);
    EXPECT_EQ(m->PhraseAt(0).count, 90000);
    EXPECT_EQ(m->PhraseAt(1).count, 5);
    // The id keeps the phrase's place in the resource, 2, although it now sits at index 1.
    EXPECT_EQ(m->PhraseAt(1).id, 282219 + 2);
    EXPECT_LT(m->Arena().Used(), LooperModule::kArenaBytes);
}
} // namespace
