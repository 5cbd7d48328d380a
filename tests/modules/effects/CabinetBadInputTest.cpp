// The Cabinet given hostile input: state texts of token soup and seed texts of any bytes, and
// ".wav" files whose headers lie. Each gives a message or the default, never a crash, and the
// module keeps playing finite audio.
#include "EffectTestRig.h"

#include "modules/effects/convolution/ConvolverModule.h"
#include "modules/framework/VoderirFrame.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace effect_tests;

namespace
{
// Reports the same rate and block size that the tests pass to SetSampleRate, so the module gets
// one answer from both sides.
struct RatedHost : SlotHost
{
    void GetSampleRate(int& rate, int& block) override
    {
        rate = 44100;
        block = 128;
    }
};

// Plays three blocks: an impulse, an impulse followed by 127 not-a-number samples, and a plain
// impulse again. The third shows whether the bad block left anything in the convolver's history.
bool PlaysFinite(CabinetProcessor& cabinet)
{
    VoderirFrame frame;
    SignalBuffer audio(128);
    bool finite = true;
    for (int b = 0; b < 3; ++b)
    {
        StereoBlock* s = audio.AsStereo();
        for (int i = 0; i < 128; ++i)
            s->left[i] = s->right[i] = i == 0 ? 1.0f : (b == 1 ? std::nanf("") : 0.0f);
        cabinet.ProcessAudio(audio, &frame);
        // The block is fetched again after processing, so the check does not rely on the pointer
        // taken before it.
        s = audio.AsStereo();
        // The result is gathered rather than returned at the first bad sample, so the buffer is
        // cleared on every path.
        for (int i = 0; i < 128; ++i)
            finite = finite && std::isfinite(s->left[i]) && std::isfinite(s->right[i]);
    }
    audio.Clear();
    return finite;
}

// A saved state is one line: a signed 64-bit seed or a quoted path.
bool SavedLineIsWellFormed(CabinetProcessor& cabinet)
{
    ByteBuffer writer;
    cabinet.SaveState(writer, nullptr);
    const std::string text = TrimmedLines(Text(writer));
    // The opening 'file : "' has 8 characters and the closing quote and newline 2, so a size above
    // 10 means the path is not empty.
    if (text.rfind("file : \"", 0) == 0)
        return text.size() > 10 && text.substr(text.size() - 2) == "\"\n";
    // The prefix is tested first, so back() is not reached for an empty text.
    if (text.rfind("seed : ", 0) != 0 || text.back() != '\n')
        return false;
    const std::string digits = text.substr(7, text.size() - 8);
    // Printing the number again must give the same digits, which rejects forms like "+3" or "007".
    // A value outside 64 bits makes stoll throw, which also fails the test, and the empty check
    // comes first because stoll throws on that too.
    return !digits.empty() && std::to_string(std::stoll(digits)) == digits;
}

// dataBytes is only what the header claims; actual is the number of sample bytes that really
// follow. Giving them different values makes the header lie.
std::vector<uint8_t> WavHeader(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes, size_t actual)
{
    std::vector<uint8_t> v;
    // Writes the lowest n bytes of x, low byte first as WAV requires: put(16, 4) gives 10 00 00 00
    // in hex.
    const auto put = [&](uint32_t x, int n) {
        for (int k = 0; k < n; ++k)
            v.push_back(uint8_t(x >> (8 * k)));
    };
    const auto tag = [&](const char* t) { v.insert(v.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the fmt chunk and 8 for the
    // data chunk's header, 36 in all, plus the samples.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * (bits / 8u), 4);
    // Cut to 16 bits, as the field is: 65535 channels of 2 bytes are 131070, stored as 65534.
    put(uint16_t(channels * (bits / 8u)), 2);
    put(bits, 2);
    tag("data");
    put(dataBytes, 4);
    for (size_t i = 0; i < actual; ++i)
        v.push_back(uint8_t(i * 37));
    return v;
}
}

TEST(CabinetBadInput, HostileStateAndSeedTextsGiveASeedOrAPathAndPlayFinite)
{
    std::mt19937 random(55);
    // Among the pieces are the largest signed 64-bit number, the one just above it and the one
    // just below the smallest, so that seeds land on both sides of the range.
    static const char* const pieces[] = {
        "seed", "file", "seedling", " : ", "{\n", "}\n", "\n", "\"", "5", "-7", "0", "9223372036854775807",
        "9223372036854775808", "-9223372036854775809", "1e30", "nan", "0x10", "+3", " ", "/tmp/none.wav", "../x.wav",
        "C:\\cab.wav", "seed : ", "file : \"",
    };
    RatedHost host;
    int parsed = 0;
    for (int i = 0; i < 400; ++i)
    {
        std::string text;
        const int n = int(random() % 24);
        for (int k = 0; k < n; ++k)
            text += pieces[random() % std::size(pieces)];
        if (i % 4 == 0)
        {
            // A seed text of arbitrary bytes.
            text = "seed : ";
            // The bytes run from 1 to 255, so no zero can end the text early, but a newline or a
            // quote may turn up in the middle.
            for (int k = 0, m = int(random() % 30); k < m; ++k)
                text += char(1 + random() % 255);
            text += "\n";
        }
        StateText state(text);
        // Text that the parser refuses has no tree, so there is no state to give to a module.
        if (state.tree == nullptr)
            continue;
        ++parsed;
        CabinetProcessor cabinet(host, 15, state.Data());
        cabinet.SetSampleRate(44100, 128);
        ASSERT_TRUE(PlaysFinite(cabinet)) << text;
        ASSERT_TRUE(SavedLineIsWellFormed(cabinet)) << text;
    }
    // Guards against a loop that skips nearly everything. Only 100 of the 400 texts are of the
    // arbitrary-byte kind, so more than 100 means that some token soup was parsed too.
    EXPECT_GT(parsed, 100);
}

TEST(CabinetBadInput, APathThatIsNotUtf8IsReadWithItsStrayBytesReplaced)
{
    RatedHost host;
    // The three ways to be invalid are a lone Latin-1 byte, a lead byte at the very end, and a
    // four-byte sequence broken off after two bytes.
    for (const char* path : { "/tmp/caf\xe9.wav", "/tmp/cab\xe2", "/tmp/\xf0\x9f.wav" })
    {
        StateText state(std::string("file : \"") + path + "\"\n");
        ASSERT_NE(state.tree, nullptr);
        CabinetProcessor cabinet(host, 15, state.Data());
        const juce::String read = cabinet.Module().GetResponseFile().getFullPathName();
        // The valid part of the path must survive, and the replaced text must be valid UTF-8
        // itself.
        EXPECT_TRUE(read.startsWith("/tmp/")) << path;
        EXPECT_TRUE(read.containsChar('?')) << path;
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(read.toRawUTF8(), int(read.getNumBytesAsUTF8())));
    }
}

TEST(CabinetBadInput, WavFilesWithLyingHeadersGiveAMessageOrTheirFirstFiveSeconds)
{
    const juce::File folder = UniqueTempFolder("cabinet-bad");
    ASSERT_TRUE(folder.createDirectory());
    RatedHost host;
    // One cabinet takes all the files in turn, so each load also starts from whatever the previous
    // one left.
    CabinetProcessor cabinet(host, 15, LoadData {});
    cabinet.SetSampleRate(44100, 128);
    struct Case
    {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint32_t dataBytes;
        size_t actual;
    };
    const Case cases[] = {
        { 1, 44100, 16, 0x7fffffff, 4000 },  // far more data claimed than held
        { 65535, 44100, 16, 4000, 4000 },    // absurd channel count
        { 1, 0, 16, 4000, 4000 },            // no rate
        { 1, 4000000000u, 16, 4000, 4000 },  // absurd rate
        { 2, 44100, 0, 4000, 4000 },         // no sample width
        { 2, 44100, 64, 4000, 4000 },
        { 1, 500, 16, 4000, 4000 },          // a rate no convolver uses
        { 1, 8000, 16, 200000, 200000 },     // 12.5 s, cut to 5
        { 0, 44100, 16, 4000, 4000 },
    };
    for (const Case& c : cases)
    {
        const juce::File file = folder.getChildFile("lying.wav");
        const auto bytes = WavHeader(c.channels, c.rate, c.bits, c.dataBytes, c.actual);
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        const std::string answer = cabinet.Module().LoadResource(file.getFullPathName().toStdString());
        // Which files are refused is left open, but a refusal must use one of these two messages.
        EXPECT_TRUE(answer.empty() || answer == "Wrong IR file format" || answer == "Could not read IR file format")
            << answer;
        if (c.rate == 8000)
        {
            EXPECT_EQ(answer, "");
            // The file holds 200000 / 2 = 100000 samples, 12.5 s at 8000 Hz, of which 40000 are
            // kept.
            EXPECT_EQ(cabinet.Module().CopyResponse().getNumSamples(), 5 * 8000) << "the first five seconds";
        }
        if (answer.empty())
        {
            const int rate = cabinet.Module().GetResponseRate();
            EXPECT_LE(cabinet.Module().CopyResponse().getNumSamples(), 5 * rate) << c.rate;
        }
        EXPECT_TRUE(PlaysFinite(cabinet)) << c.channels << " " << c.rate << " " << c.bits;
        // The same file goes through the constructor that takes a file, where no message comes
        // back, so only the sound can be checked.
        CabinetProcessor fromFile(host, 15, file);
        fromFile.SetSampleRate(44100, 128);
        EXPECT_TRUE(PlaysFinite(fromFile));
        // The cuts fall after the WAVE tag, after the data tag but before its size, after the
        // whole header with no samples, and in the middle of the file.
        for (size_t cut : { size_t(12), size_t(40), size_t(44), bytes.size() / 2 })
        {
            ASSERT_TRUE(file.replaceWithData(bytes.data(), std::min(cut, bytes.size())));
            const std::string truncated = cabinet.Module().LoadResource(file.getFullPathName().toStdString());
            EXPECT_TRUE(truncated.empty() || truncated == "Wrong IR file format"
                        || truncated == "Could not read IR file format")
                << truncated;
        }
    }
    folder.deleteRecursively();
}
