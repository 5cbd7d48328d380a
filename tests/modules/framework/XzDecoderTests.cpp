#include "modules/framework/DataDecoding.h"
#include "modules/framework/XzDecoder.h"

#include "TestFiles.h"

#include <atomic>
#include <thread>

namespace
{
// Decodes through the loader's path: counting pass, one buffer of the counted size, decode.
std::string DecodeXzBytes(const Bytes& input, Bytes& output)
{
    ByteBuffer out;
    std::string error;
    DecodeFileData(error, input.data(), input.size(), dataKindXz, &out);
    output = BytesOf(out);
    return error;
}

Bytes RepeatedText(size_t count)
{
    const std::string line = "the quick brown fox jumps over the lazy dog 0123456789\n";
    Bytes bytes;
    for (size_t i = 0; bytes.size() < count; ++i)
    {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back((std::uint8_t) ('a' + i % 26));
    }
    bytes.resize(count);
    return bytes;
}

// The 12-byte stream header and a 12-byte block header as xz writes them; neither is examined.
Bytes StreamStart()
{
    return { 0xFD, '7', 'z', 'X', 'Z', 0, 0, 4, 0xE6, 0xD6, 0xB4, 0x46, 0x02, 0x00, 0x21, 0x01, 0x16, 0, 0, 0, 0x74, 0x2F, 0xE5, 0xA3 };
}

// A stream of one uncompressed chunk holding text, the end byte and the block padding.
Bytes UncompressedChunkStream(const std::string& text)
{
    Bytes stream = StreamStart();
    stream.push_back(0x01);
    stream.push_back((std::uint8_t) ((text.size() - 1) >> 8));
    stream.push_back((std::uint8_t) (text.size() - 1));
    stream.insert(stream.end(), text.begin(), text.end());
    stream.push_back(0x00);
    while (stream.size() % 4 != 0)
        stream.push_back(0x00);
    return stream;
}

// The offset of the first LZMA2 chunk's control byte in a stream made by xz.
constexpr size_t firstChunk = 24;
} // namespace

TEST(XzDecoder, DecodesWhatXzMakes)
{
    Bytes zeros(3 * 1024 * 1024, 0);           // several LZMA chunks that continue one state
    Bytes mixed = RepeatedText(200000);         // matches of every kind
    const Bytes noise = NoiseBytes(150000, 5); // stored as uncompressed chunks
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    const Bytes tail = RepeatedText(70000);
    mixed.insert(mixed.end(), tail.begin(), tail.end());

    const std::vector<std::pair<const char*, Bytes>> cases = {
        { "one byte", BytesOf("x") },
        { "short text", BytesOf("hello, hello, hello world") },
        { "text", RepeatedText(100000) },
        { "zeros", zeros },
        { "noise then text", mixed },
    };
    for (const auto& [name, original] : cases)
    {
        SCOPED_TRACE(name);
        const Bytes stream = MakeXz(original);
        ASSERT_FALSE(stream.empty());

        int counted = 0;
        EXPECT_TRUE(xzDecode(stream.data(), (unsigned) stream.size(), nullptr, &counted));
        EXPECT_EQ(counted, (int) original.size());

        Bytes decoded;
        EXPECT_EQ(DecodeXzBytes(stream, decoded), "");
        EXPECT_TRUE(decoded == original);
    }
}

TEST(XzDecoder, EmptyStreamsDecodeToNothing)
{
    const Bytes empty = MakeXz({});
    const std::vector<Bytes> cases = { empty, Bytes(12, 0x55), Bytes(20, 0x55), Bytes(23, 0x55) };
    for (const auto& stream : cases)
    {
        SCOPED_TRACE(stream.size());
        Bytes decoded { 1, 2, 3 };
        EXPECT_EQ(DecodeXzBytes(stream, decoded), "");
        EXPECT_TRUE(decoded.empty());
    }
}

TEST(XzDecoder, FailuresNameTheBytesReached)
{
    const Bytes text = BytesOf("first chunk of bytes");
    Bytes twoChunks = StreamStart();
    for (const char* piece : { "first chunk of bytes", "second chunk" })
    {
        const std::string s = piece;
        twoChunks.push_back(twoChunks.size() == StreamStart().size() ? 0x01 : 0x02);
        twoChunks.push_back(0);
        twoChunks.push_back((std::uint8_t) (s.size() - 1));
        twoChunks.insert(twoChunks.end(), s.begin(), s.end());
    }
    Bytes cutInSecond(twoChunks.begin(), twoChunks.end() - 3);

    Bytes noPadding = UncompressedChunkStream("hello");
    while (noPadding.back() == 0)
        noPadding.pop_back();
    noPadding.push_back(0x00); // the end byte, then nothing
    Bytes badPadding = UncompressedChunkStream("hello");
    badPadding.back() = 0x07;
    Bytes badControl = UncompressedChunkStream("hello");
    badControl[firstChunk] = 0x05;
    Bytes noEnd = UncompressedChunkStream("hello");
    noEnd.resize(firstChunk + 3 + 5);

    const std::vector<std::tuple<const char*, Bytes, std::string>> cases = {
        { "ten bytes", Bytes(10, 0xFD), "Decoding failed after 0bytes" },
        { "second chunk cut short", cutInSecond, "Decoding failed after 20bytes" },
        { "padding missing", noPadding, "Decoding failed after 5bytes" },
        { "padding not zero", badPadding, "Decoding failed after 5bytes" },
        { "control byte of no chunk kind", badControl, "Decoding failed after 0bytes" },
        { "no end byte", noEnd, "Decoding failed after 5bytes" },
    };
    for (const auto& [name, stream, message] : cases)
    {
        SCOPED_TRACE(name);
        Bytes decoded;
        EXPECT_EQ(DecodeXzBytes(stream, decoded), message);
    }
}

TEST(XzDecoder, RefusesOtherLzmaProperties)
{
    Bytes stream = MakeXz(RepeatedText(5000));
    ASSERT_GE(stream[firstChunk], 0xE0); // a chunk that brings its properties
    ASSERT_EQ(stream[firstChunk + 5], 0x5D);

    Bytes decoded;
    EXPECT_EQ(DecodeXzBytes(stream, decoded), "");
    stream[firstChunk + 5] = 0x5E; // lc 4
    EXPECT_NE(DecodeXzBytes(stream, decoded), "");
    int counted = 0;
    EXPECT_FALSE(xzDecode(stream.data(), (unsigned) stream.size(), nullptr, &counted));
}

TEST(XzDecoder, OnlyTheFirstBlockIsRead)
{
    const Bytes original = RepeatedText(300000);
    const Bytes stream = MakeXz(original, { "--block-size=100000" });
    Bytes decoded;
    EXPECT_EQ(DecodeXzBytes(stream, decoded), "");
    EXPECT_TRUE(decoded == Bytes(original.begin(), original.begin() + 100000));
}

TEST(XzDecoder, OutputNeverPassesTheCapacity)
{
    const Bytes original = RepeatedText(50000);
    const Bytes stream = MakeXz(original);
    Bytes output(original.size() + 16, 0xEE);

    int capacity = (int) original.size() - 1;
    EXPECT_FALSE(xzDecode(stream.data(), (unsigned) stream.size(), output.data(), &capacity));
    EXPECT_EQ(capacity, 0);
    for (size_t i = original.size() - 1; i < output.size(); ++i)
        ASSERT_EQ(output[i], 0xEE) << i;

    capacity = (int) original.size();
    EXPECT_TRUE(xzDecode(stream.data(), (unsigned) stream.size(), output.data(), &capacity));
    EXPECT_EQ(capacity, (int) original.size());
}

TEST(XzDecoder, CorruptChunksFailTheirChecks)
{
    const Bytes stream = MakeXz(RepeatedText(20000));
    const unsigned packed = ((unsigned) stream[firstChunk + 3] << 8 | stream[firstChunk + 4]) + 1;
    const size_t payload = firstChunk + 6;

    // A packed size one byte short leaves the range decoder reading past its chunk; the
    // following bytes then no longer form a chunk either.
    ASSERT_NE(stream[firstChunk + 4], 0x00);
    ASSERT_NE(stream[firstChunk + 2], 0xFF);
    Bytes shortPacked = stream;
    shortPacked[firstChunk + 4] = (std::uint8_t) (shortPacked[firstChunk + 4] - 1);
    // A flipped bit in the middle of the payload changes what decodes; it must never be taken
    // for the original.
    Bytes flipped = stream;
    flipped[payload + packed / 2] ^= 0x10;
    // A declared unpacked size larger than the chunk holds.
    Bytes longer = stream;
    longer[firstChunk + 2] = (std::uint8_t) (longer[firstChunk + 2] + 1);

    for (const auto* corrupt : { &shortPacked, &flipped, &longer })
    {
        Bytes decoded;
        const std::string error = DecodeXzBytes(*corrupt, decoded);
        EXPECT_EQ(error.rfind("Decoding failed after ", 0), 0u) << error;
    }
}

TEST(XzDecoder, ImpossibleSizesAreRefusedWhileCounting)
{
    // An LZMA chunk of 5 packed bytes that claims 2 MiB: no range-coded run that short can hold
    // that much, so the loader refuses it before it allocates.
    Bytes stream = StreamStart();
    const Bytes header = { 0xFF, 0xFF, 0xFF, 0x00, 0x04, 0x5D };
    stream.insert(stream.end(), header.begin(), header.end());
    stream.insert(stream.end(), { 0, 0, 0, 0, 0, 0x00, 0, 0 });
    std::uint64_t total = 0;
    EXPECT_FALSE(xzCountDecodedSize(stream.data(), (unsigned) stream.size(), total));
    Bytes decoded;
    EXPECT_EQ(DecodeXzBytes(stream, decoded), "Decoding failed after 0bytes");
}

TEST(XzDecoder, DecodesOnSeveralThreadsAtOnce)
{
    const Bytes original = RepeatedText(400000);
    const Bytes stream = MakeXz(original);
    std::vector<std::thread> threads;
    std::atomic<int> good { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
            {
                Bytes decoded;
                if (DecodeXzBytes(stream, decoded).empty() && decoded == original)
                    ++good;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 20);
}
