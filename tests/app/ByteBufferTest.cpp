/*
 * Checks the exact bytes, lengths and capacities that ByteBuffer produces. The append tests pass
 * tables of cases to a shared checker, which runs each case on a buffer of its own and compares
 * the whole content. The growth, copy and random tests then hold the buffer to its central rule,
 * that the length stays strictly below the capacity. The last group feeds NUL-separated pieces to
 * ToIndentedText, which turns them into text whose indent follows the braces.
 */
#include "app/ByteBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Copies just the used bytes, up to GetLength(), so spare capacity never takes part in a
    // comparison.
    std::vector<uint8_t> BytesOf (const ByteBuffer& buffer)
    {
        return std::vector<uint8_t> (buffer.GetData(), buffer.GetData() + buffer.GetLength());
    }

    // Goes by the string's own size, so NULs inside the text stay in the result. The expected
    // values rely on this, as in "-12\0"s, which gives four bytes.
    std::vector<uint8_t> BytesOf (const std::string& text)
    {
        return std::vector<uint8_t> (text.begin(), text.end());
    }

    // One append to a new buffer and the complete content it has to leave there, NULs included.
    struct AppendCase
    {
        const char* name;
        std::function<void (ByteBuffer&)> append;
        std::vector<uint8_t> expected;
    };

    // Each case gets a new buffer, so the expected bytes are the entire content and no case
    // depends on the ones before it.
    void CheckAppends (const std::vector<AppendCase>& cases)
    {
        for (const auto& c : cases)
        {
            ByteBuffer buffer;
            c.append (buffer);
            EXPECT_EQ (BytesOf (buffer), c.expected) << c.name;
            // Strictly less, not equal: at least one byte must stay spare after each append, even
            // after one that wrote nothing.
            EXPECT_LT (buffer.GetLength(), buffer.GetCapacity()) << c.name;
        }
    }

    using namespace std::string_literals;
}

// Byte order differs by type. The 16-bit append puts the high byte first and clamps to 0..65535,
// so 258 (0x0102) gives 01 02 and 70000 gives FF FF. The wider integers and floats put the low
// byte first, so 704 (0x02C0) gives C0 02 00 00. A block is a 4-byte length followed by the
// payload, while AppendBuffer writes the payload alone.
TEST (ByteBuffer, BinaryAppendsWriteTheirBytes)
{
    // Two of the lambdas below hold this buffer by reference, so it has to live until CheckAppends
    // returns.
    ByteBuffer ab;
    ab.AppendChars ("ab");

    CheckAppends ({
        { "byte", [] (ByteBuffer& b) { b.AppendByte (0xAB); }, { 0xAB } },
        { "uint16 negative clamps to 0", [] (ByteBuffer& b) { b.AppendUInt16BE (-5); }, { 0x00, 0x00 } },
        { "uint16 above range clamps", [] (ByteBuffer& b) { b.AppendUInt16BE (70000); }, { 0xFF, 0xFF } },
        { "uint16 high byte first", [] (ByteBuffer& b) { b.AppendUInt16BE (258); }, { 0x01, 0x02 } },
        { "int32 704", [] (ByteBuffer& b) { b.AppendInt32 (704); }, { 0xC0, 0x02, 0x00, 0x00 } },
        { "int32 -2", [] (ByteBuffer& b) { b.AppendInt32 (-2); }, { 0xFE, 0xFF, 0xFF, 0xFF } },
        { "float 1.0", [] (ByteBuffer& b) { b.AppendFloat (1.0f); }, { 0x00, 0x00, 0x80, 0x3F } },
        { "float -0.5", [] (ByteBuffer& b) { b.AppendFloat (-0.5f); }, { 0x00, 0x00, 0x00, 0xBF } },
        { "int64", [] (ByteBuffer& b) { b.AppendInt64 (0x0102030405060708LL); },
          { 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01 } },
        { "int32 array", [] (ByteBuffer& b) { const int32_t v[] = { 1, -1 }; b.AppendInt32Array (v, 2); },
          { 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF } },
        { "bytes", [] (ByteBuffer& b) { b.AppendBytes ("xyz", 3); }, { 'x', 'y', 'z' } },
        { "bytes of 0", [] (ByteBuffer& b) { b.AppendBytes ("xyz", 0); }, {} },
        { "bytes of -1", [] (ByteBuffer& b) { b.AppendBytes ("xyz", -1); }, {} },
        { "block of an empty buffer", [] (ByteBuffer& b) { b.AppendBlock (ByteBuffer()); }, { 0, 0, 0, 0 } },
        { "block", [&ab] (ByteBuffer& b) { b.AppendBlock (ab); }, { 2, 0, 0, 0, 'a', 'b' } },
        { "buffer", [&ab] (ByteBuffer& b) { b.AppendBuffer (ab); }, { 'a', 'b' } },
    });
}

// Strings, numbers as text and key lines end in a NUL; AppendChars and AppendPaddedInt write none.
// Asking for a newline adds a second piece, so 0.14 becomes "0.14", NUL, "\n", NUL. Padding is
// done for widths 2, 3 and 4, while width 5 gives the bare number. Rounding works on the stored
// double: 2.675 lies just below its decimal value and gives 2.67, while -0.005 lies just beyond
// and gives -0.01. The s suffix keeps the NULs in the expected strings.
TEST (ByteBuffer, TextAppendsWriteTheirBytes)
{
    CheckAppends ({
        { "string", [] (ByteBuffer& b) { b.AppendString ("ab"); }, { 'a', 'b', 0 } },
        { "chars", [] (ByteBuffer& b) { b.AppendChars ("ab"); }, { 'a', 'b' } },
        { "int text", [] (ByteBuffer& b) { b.AppendIntText (-12); }, BytesOf ("-12\0"s) },
        { "padded 2", [] (ByteBuffer& b) { b.AppendPaddedInt (5, 2); }, BytesOf (" 5") },
        { "padded 3", [] (ByteBuffer& b) { b.AppendPaddedInt (-5, 3); }, BytesOf (" -5") },
        { "padded 4", [] (ByteBuffer& b) { b.AppendPaddedInt (7, 4); }, BytesOf ("   7") },
        { "padded other width", [] (ByteBuffer& b) { b.AppendPaddedInt (7, 5); }, BytesOf ("7") },
        { "padded wider than width", [] (ByteBuffer& b) { b.AppendPaddedInt (12345, 3); }, BytesOf ("12345") },
        { "float 0.5", [] (ByteBuffer& b) { b.AppendFloatText (0.5, false); }, BytesOf ("0.50\0"s) },
        { "float 120", [] (ByteBuffer& b) { b.AppendFloatText (120, false); }, BytesOf ("120.00\0"s) },
        { "float 0.14 with newline", [] (ByteBuffer& b) { b.AppendFloatText (0.14, true); }, BytesOf ("0.14\0\n\0"s) },
        { "float rounds the binary value", [] (ByteBuffer& b) { b.AppendFloatText (2.675, false); }, BytesOf ("2.67\0"s) },
        { "float negative", [] (ByteBuffer& b) { b.AppendFloatText (-0.005, false); }, BytesOf ("-0.01\0"s) },
        { "key int", [] (ByteBuffer& b) { b.AppendKeyInt ("host : ", 7, false); }, BytesOf ("host : 7\0"s) },
        { "key int line", [] (ByteBuffer& b) { b.AppendKeyInt ("host : ", 7, true); }, BytesOf ("host : 7\0\n\0"s) },
        { "key float line", [] (ByteBuffer& b) { b.AppendKeyFloat ("gate : ", 0.14, true); },
          BytesOf ("gate : 0.14\0\n\0"s) },
        { "key string", [] (ByteBuffer& b) { b.AppendKeyString ("name : ", "\"A\"", false); },
          BytesOf ("name : \"A\"\0"s) },
        { "opener line", [] (ByteBuffer& b) { b.AppendKeyString ("{", "", true); }, BytesOf ("{\0\n\0"s) },
    });
}

// Two ways of growing are pinned here. Raw appends add exactly their own size to the capacity,
// while bytes, fixed-size values and text double it. A change to either shows up as a different
// capacity even when the content is right.
TEST (ByteBuffer, GrowthRules)
{
    ByteBuffer fresh;
    EXPECT_EQ (fresh.GetCapacity(), 64);
    EXPECT_EQ (fresh.GetLength(), 0);

    ByteBuffer raw;
    const std::vector<uint8_t> hundred (100, 7);
    raw.AppendBytes (hundred.data(), 100);
    // 100 bytes do not fit in the first 64, so the capacity becomes 64 + 100.
    EXPECT_EQ (raw.GetCapacity(), 164) << "raw appends grow by exactly their size";

    ByteBuffer bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.AppendByte (static_cast<uint8_t> (i));
    // Doubling runs 64, 128, 256, 512, 1024, and 1000 bytes stay below the last.
    EXPECT_EQ (bytes.GetCapacity(), 1024);
    EXPECT_EQ (bytes.GetLength(), 1000);
    EXPECT_EQ (bytes.GetData()[999], static_cast<uint8_t> (999));

    ByteBuffer fixed;
    for (int i = 0; i < 15; ++i)
        fixed.AppendInt32 (i);
    EXPECT_EQ (fixed.GetCapacity(), 64) << "60 bytes stay below 64";
    // The 16th value would bring the length to 64, equal to the capacity, which the strict rule
    // forbids, so the buffer doubles first.
    fixed.AppendInt32 (15);
    EXPECT_EQ (fixed.GetCapacity(), 128);

    ByteBuffer block;
    ByteBuffer payload;
    payload.AppendBytes (hundred.data(), 100);
    block.AppendBlock (payload);
    EXPECT_EQ (block.GetCapacity(), 164) << "length word fits, then the payload grows by its size";
    EXPECT_EQ (block.GetLength(), 104);

    ByteBuffer text;
    const std::string longText (200, 'x');
    // 200 characters and the NUL make 201 bytes, which pass 128 and stay below 256.
    text.AppendString (longText.c_str());
    EXPECT_EQ (text.GetLength(), 201);
    EXPECT_EQ (text.GetCapacity(), 256) << "one doubling, then byte by byte";

    ByteBuffer storage;
    // Extend adds the given count (64 + 10) and Grow doubles (74 to 148). With nothing stored,
    // there is room for 147 bytes but not 148, because one byte must stay free.
    EXPECT_TRUE (storage.Extend (10));
    EXPECT_EQ (storage.GetCapacity(), 74);
    EXPECT_TRUE (storage.Grow());
    EXPECT_EQ (storage.GetCapacity(), 148);
    EXPECT_TRUE (storage.HasRoom (147));
    EXPECT_FALSE (storage.HasRoom (148));
}

TEST (ByteBuffer, LengthEditsAndCopies)
{
    ByteBuffer buffer;
    buffer.AppendChars ("abcd");
    // Asking to remove more than the four stored bytes empties the buffer and does not take the
    // length below zero.
    EXPECT_EQ (buffer.RemoveLast (10), 0);
    EXPECT_EQ (buffer.GetLength(), 0);
    EXPECT_EQ (buffer.RemoveLast (-3), 0) << "a negative count never lengthens the buffer";

    buffer.AppendString ("a");
    buffer.AppendString ("b");
    EXPECT_EQ (buffer.ToString(), "a\0b\0"s);

    // The copy must own its bytes: clearing and refilling the source afterwards may not show
    // through in it.
    ByteBuffer copy (buffer);
    buffer.Clear();
    buffer.AppendChars ("zz");
    EXPECT_EQ (copy.ToString(), "a\0b\0"s);
    EXPECT_EQ (copy.GetCapacity(), 64);

    // The 100 bytes first push this buffer to a capacity of 128. After the assignment both content
    // and capacity match the source, so the larger storage is not kept.
    ByteBuffer assigned;
    for (int i = 0; i < 100; ++i)
        assigned.AppendByte (1);
    assigned = copy;
    EXPECT_EQ (assigned.ToString(), "a\0b\0"s);
    EXPECT_EQ (assigned.GetCapacity(), 64);

    // A buffer appended to itself, across a reallocation.
    ByteBuffer self;
    const std::string hundred (100, 's');
    self.AppendChars (hundred.c_str());
    // Needs 204 bytes where the capacity is 128, so the storage moves while the buffer is also the
    // source. The length word must hold 100 (0x64), the length before the append began, and the
    // payload must be the old content without the new length word.
    self.AppendBlock (self);
    EXPECT_EQ (self.GetLength(), 204);
    EXPECT_EQ (self.ToString().substr (100, 4), "\x64\0\0\0"s);
    EXPECT_EQ (self.ToString().substr (104), hundred);
}

TEST (ByteBuffer, LengthStaysBelowCapacityUnderRandomAppends)
{
    // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 rng (1234);
    ByteBuffer buffer;
    size_t expectedLength = 0;
    for (int step = 0; step < 3000; ++step)
    {
        // Sizes run from 0 to 299, which includes empty appends and ones larger than the first
        // capacity.
        const int n = static_cast<int> (rng() % 300);
        const std::string text (static_cast<size_t> (n), 'q');
        switch (rng() % 6)
        {
            case 0: buffer.AppendByte (1); expectedLength += 1; break;
            case 1: buffer.AppendInt64 (step); expectedLength += 8; break;
            case 2: buffer.AppendBytes (text.data(), n); expectedLength += static_cast<size_t> (n); break;
            case 3: buffer.AppendString (text.c_str()); expectedLength += static_cast<size_t> (n) + 1; break;
            case 4: buffer.AppendUInt16BE (step); expectedLength += 2; break;
            // The number of digits varies with the value, so the length is taken over from the
            // buffer here and this kind of step really tests only the capacity rule below.
            default: buffer.AppendFloatText (step * 0.37, true); expectedLength = static_cast<size_t> (buffer.GetLength()); break;
        }
        ASSERT_EQ (static_cast<size_t> (buffer.GetLength()), expectedLength);
        ASSERT_LT (buffer.GetLength(), buffer.GetCapacity());
    }
}

// Each NUL except the last turns into three spaces per open level. A key line holds one NUL before
// its newline and one after, which explains the trailing spaces: "{" raises the level to 1, its
// first NUL gives the spaces before the line end, and its second indents the next line. "}" takes
// back the three spaces just written before it is added.
TEST (ByteBufferIndentedText, WritesTheKeyLineExample)
{
    ByteBuffer buffer;
    buffer.AppendKeyString ("strandel 3 : Strandel 3", "", true);
    buffer.AppendKeyString ("{", "", true);
    buffer.AppendKeyInt ("input gain : ", 5, true);
    buffer.AppendKeyFloat ("gate : ", 0.14, true);
    buffer.AppendKeyString ("}", "", true);

    int level = 0;
    EXPECT_EQ (buffer.ToIndentedText (level),
               "strandel 3 : Strandel 3\n"
               "{   \n"
               "   input gain : 5   \n"
               "   gate : 0.14   \n"
               "}\n");
    EXPECT_EQ (level, 0);
}

// Starting at level 1, the first line gets three spaces before any NUL is read. The braces here
// carry their newline in the same piece, so no spaces follow them on their line. Inside the block
// each NUL gives six spaces, and "}" removes three of them to line up with "{".
TEST (ByteBufferIndentedText, WritesANestedBlockFromLevelOne)
{
    ByteBuffer buffer;
    buffer.AppendKeyString ("K", " : Cable", true);
    buffer.AppendString ("{\n");
    buffer.AppendKeyInt ("host : ", 3, true);
    buffer.AppendKeyInt ("parameter : ", 2, true);
    buffer.AppendString ("}\n");

    int level = 1;
    EXPECT_EQ (buffer.ToIndentedText (level),
               "   K : Cable   \n"
               "   {\n"
               "      host : 3      \n"
               "      parameter : 2      \n"
               "   }\n");
    EXPECT_EQ (level, 1);
}

// The level has no lower bound and may end below zero, where a NUL gives no spaces. The closer
// removes the last three characters whatever they are, so "abcd}" becomes "a}", but it leaves a
// text of two characters alone.
TEST (ByteBufferIndentedText, EdgeCases)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int startLevel;
        std::string expected;
        int endLevel;
    };
    const std::vector<Case> cases = {
        { "empty buffer keeps the level", "", 2, "", 2 },
        { "one letter and its NUL", "a\0"s, 0, "a", 0 },
        { "starting level indents the first line", "a\0"s, 2, "      a", 2 },
        { "closer without opener goes below zero", "}\0x\0{\0y\0"s, 0, "}x{y", 0 },
        { "negative level gives no spaces", "}\0}\0a\0b\0"s, 0, "}}ab", -2 },
        { "closer removes three characters of anything", "abcd}"s, 0, "a}", -1 },
        { "closer on a short text removes nothing", "ab}"s, 0, "ab}", -1 },
        { "only the last NUL is silent", "{\0\0"s, 0, "{   ", 1 },
    };
    for (const auto& c : cases)
    {
        ByteBuffer buffer;
        // Appended raw because the cases contain NULs, and some deliberately lack the final one
        // that AppendString would add.
        buffer.AppendBytes (c.bytes.data(), static_cast<int> (c.bytes.size()));
        // The level goes in as the starting depth and comes back as the depth at the end.
        int level = c.startLevel;
        EXPECT_EQ (buffer.ToIndentedText (level), c.expected) << c.name;
        EXPECT_EQ (level, c.endLevel) << c.name;
    }

    // Without an argument the depth starts at 0, so only the NUL after "{" produces spaces.
    ByteBuffer fromZero;
    fromZero.AppendString ("{");
    fromZero.AppendString ("x");
    EXPECT_EQ (fromZero.ToIndentedText(), "{   x");
}
