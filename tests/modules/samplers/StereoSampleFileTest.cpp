// The raw stereo sample file: an exact round trip, and files cut short or lying about their counts.
#include "modules/samplers/StereoSampleFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Shifts an unsigned copy of the value, so negative counts come out in two's complement: -1 is
// written as four 0xFF bytes. It overwrites in place and never grows the vector, so at + 4 must
// not exceed its size.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}
} // namespace

TEST(StereoSampleFile, WriteThenReadGivesTheSampleBitForBit)
{
    StereoSample s;
    s.note = 60;
    s.strike = 81;
    // A denormal, a negative zero and a NaN need the byte comparison below: with == the sign of
    // zero would go unnoticed and the NaN would never equal itself.
    s.left = { 0.5f, -1.0f, std::numeric_limits<float>::denorm_min(), 3.0e38f, -0.0f };
    s.right = { 0.25f, std::nanf("") };
    const auto bytes = WriteStereoSample(s);
    // 16 bytes hold the note, the strike and the two counts; the 7 floats are 5 on the left and 2
    // on the right.
    ASSERT_EQ(bytes.size(), 16u + 4u * 7u);
    // Little-endian fields at their offsets.
    EXPECT_EQ(bytes[0], 60);
    EXPECT_EQ(bytes[4], 81);
    EXPECT_EQ(bytes[8], 5);
    // The right count follows the left data: the left floats start at 12 and take 5 x 4 = 20
    // bytes, so it sits at offset 32.
    EXPECT_EQ(bytes[12 + 20], 2);
    StereoSample back;
    ASSERT_EQ(ReadStereoSample(bytes.data(), bytes.size(), back), "");
    EXPECT_EQ(back.note, 60);
    EXPECT_EQ(back.strike, 81);
    EXPECT_EQ(back.frames, 5); // the left count
    ASSERT_EQ(back.left.size(), s.left.size());
    ASSERT_EQ(back.right.size(), s.right.size());
    EXPECT_EQ(std::memcmp(back.left.data(), s.left.data(), 4 * s.left.size()), 0);
    EXPECT_EQ(std::memcmp(back.right.data(), s.right.data(), 4 * s.right.size()), 0);

    StereoSample empty;
    empty.note = -3;
    // With both channels empty the file is just its 16 bytes of fields. back still holds the first
    // sample here, so the read has to replace its note and frame count.
    ASSERT_EQ(ReadStereoSample(WriteStereoSample(empty).data(), 16, back), "");
    EXPECT_EQ(back.note, -3);
    EXPECT_EQ(back.frames, 0);
}

TEST(StereoSampleFile, TruncatedAndLyingFilesAreRefusedWithAReason)
{
    StereoSample s;
    s.note = 61;
    s.strike = 90;
    s.left.assign(10, 0.5f);
    s.right.assign(10, -0.5f);
    // 96 bytes: left data at 12 to 51, the right count at 52, right data at 56 to 95. The sizes
    // and offsets in the table below depend on these ten frames per channel.
    const auto good = WriteStereoSample(s);
    struct Case
    {
        const char* what;
        size_t size;            // bytes kept
        size_t countAt;         // a count to overwrite (0: none)
        int32_t count;
        const char* reason;     // part of the message
    };
    // A count of 1 << 30 makes 2^32 bytes of floats, which wraps to 0 in 32 bits, so the length
    // check must not be done in that width. A right count of 11 asks for 44 bytes where 40 remain.
    const Case cases[] = {
        { "no bytes", 0, 0, 0, "header" },
        { "a header cut short", 7, 0, 0, "header" },
        { "no left count", 8, 0, 0, "left sample count" },
        { "left channel cut short", 30, 0, 0, "left channel" },
        { "no right count", 52, 0, 0, "right sample count" },
        { "right channel cut short", good.size() - 1, 0, 0, "right channel" },
        { "negative left count", good.size(), 8, -1, "negative" },
        { "left count past the bytes", good.size(), 8, 1 << 30, "left channel" },
        { "huge left count", good.size(), 8, std::numeric_limits<int32_t>::max(), "left channel" },
        { "negative right count", good.size(), 52, std::numeric_limits<int32_t>::min(), "negative" },
        { "right count past the bytes", good.size(), 52, 11, "right channel" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(c.size));
        if (c.countAt != 0)
            PutInt(bytes, c.countAt, c.count);
        StereoSample out;
        // Filled beforehand so that a refused read has to clear what the caller passed in, not
        // merely leave it alone.
        out.left.assign(3, 1.0f);
        const std::string error = ReadStereoSample(bytes.data(), bytes.size(), out);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(out.left.empty() && out.right.empty() && out.frames == 0);
    }
    // A right channel shorter than the left is kept as it is: playback stays within it.
    std::vector<uint8_t> shorter(good.begin(), good.begin() + 56 + 4 * 4);
    // The bytes were cut after four right floats, 56 + 16 = 72, so the count has to say 4 or the
    // file would be refused as cut short.
    PutInt(shorter, 52, 4);
    StereoSample out;
    ASSERT_EQ(ReadStereoSample(shorter.data(), shorter.size(), out), "");
    EXPECT_EQ(out.frames, 10);
    EXPECT_EQ(out.right.size(), 4u);
    // Bytes after the right channel are not part of the sample.
    std::vector<uint8_t> longer = good;
    longer.resize(good.size() + 9, 0xFF);
    ASSERT_EQ(ReadStereoSample(longer.data(), longer.size(), out), "");
    EXPECT_EQ(out.right.size(), 10u);
    EXPECT_NE(ReadStereoSample(nullptr, 100, out), "");
}
