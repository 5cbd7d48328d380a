/*
 * Checks how DecodeFileData turns a file's bytes into a buffer for each kind of data: copied raw,
 * unpacked from zstd, or decoded from audio to floats. The helpers build the inputs at run time,
 * mostly in memory, and damage some of them in chosen places. Decode then returns the error text,
 * and the tests compare that text and the filled buffer with what went in. A bad zstd frame is
 * reported by a message, while bytes that are no audio give no message and an empty buffer.
 */
#include "modules/framework/DataDecoding.h"

#include "TestFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>
#include <zstd.h>

#include <cmath>

namespace
{
// The error starts out filled, so an empty result proves that the decoder clears it on success.
std::string Decode(const Bytes& input, int kind, ByteBuffer& out)
{
    std::string error = "left over";
    DecodeFileData(error, input.data(), input.size(), kind, &out);
    return error;
}

// Packs the input with or without its size in the frame header, since the decoder needs that size
// to unpack.
Bytes Zstd(const Bytes& input, bool recordSize)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, recordSize ? 1 : 0);
    // The largest size a frame for this input can have, so either way of packing finishes in one
    // call. The frame is cut to its real length at the end.
    Bytes frame(ZSTD_compressBound(input.size()));
    size_t size;
    if (recordSize)
        size = ZSTD_compress2(context, frame.data(), frame.size(), input.data(), input.size());
    else
    {
        // Streaming with the size flag off leaves the content size out of the header.
        ZSTD_inBuffer in { input.data(), input.size(), 0 };
        ZSTD_outBuffer out { frame.data(), frame.size(), 0 };
        ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
        size = out.pos;
    }
    ZSTD_freeCCtx(context);
    frame.resize(size);
    return frame;
}

// Rewrites a frame header's 4-byte content size field.
void SetContentSize(Bytes& frame, std::uint32_t size)
{
    // The descriptor follows the four magic bytes. Its top two bits give the width of the size
    // field, bit 5 says that the window byte is left out, and the lowest two give the width of the
    // dictionary id. With a single segment and no dictionary the field starts at byte 5.
    const std::uint8_t descriptor = frame[4];
    // A 4-byte field appears from 65792 bytes of content on, because the 2-byte form ends just
    // below that. A smaller input would stop here.
    ASSERT_EQ(descriptor >> 6, 2) << "fixture needs a 4-byte content size field";
    const bool singleSegment = (descriptor >> 5) & 1;
    const size_t dictionaryBytes[] = { 0, 1, 2, 4 };
    const size_t at = 5 + (singleSegment ? 0 : 1) + dictionaryBytes[descriptor & 3];
    // Lowest byte first: 1000001 is 0xF4241 and is written as 41 42 0F 00.
    for (int i = 0; i < 4; ++i)
        frame[at + (size_t) i] = (std::uint8_t) (size >> (8 * i));
}

// A sine wave, not a straight ramp. Each sample depends only on its index and the scale, so a
// short one equals the start of a longer one with the same scale.
std::vector<float> Ramp(int count, float scale)
{
    std::vector<float> samples((size_t) count);
    for (int i = 0; i < count; ++i)
        samples[(size_t) i] = scale * std::sin(0.01f * (float) i);
    return samples;
}

// A float WAV (or another JUCE format) of the given channels, made in memory.
Bytes MakeAudio(juce::AudioFormat& format, const std::vector<std::vector<float>>& channels, int bits)
{
    // The writer owns the stream and completes the header when it is destroyed.
    juce::MemoryBlock block;
    auto* stream = new juce::MemoryOutputStream(block, false);
    {
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream, 44100.0, (unsigned) channels.size(), bits, {}, 0));
        EXPECT_NE(writer, nullptr);
        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back(c.data());
        // The buffer only refers to the samples and the writer only reads them, which is why the
        // const_cast does no harm. All channels must be as long as the first.
        juce::AudioBuffer<float> buffer(const_cast<float* const*>(pointers.data()), (int) channels.size(), (int) channels[0].size());
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }
    const auto* p = static_cast<const std::uint8_t*>(block.getData());
    return Bytes(p, p + block.getSize());
}

std::vector<float> FloatsOf(const ByteBuffer& out)
{
    // The division drops up to three trailing bytes that make no whole float, and memcpy copies no
    // more than the rest.
    std::vector<float> floats((size_t) out.GetLength() / 4);
    std::memcpy(floats.data(), out.GetData(), floats.size() * 4);
    return floats;
}

void ExpectSamples(const std::vector<float>& decoded, const std::vector<float>& source, size_t count, float tolerance)
{
    // Guards the indexing below. The source may be longer than count, but not shorter.
    ASSERT_EQ(decoded.size(), count);
    for (size_t i = 0; i < count; ++i)
        ASSERT_NEAR(decoded[i], source[i], tolerance) << "sample " << i;
}
} // namespace

TEST(DecodeFileData, RawBytesReplaceTheBufferAndUnknownKindsAreRaw)
{
    const Bytes input = BytesOf("raw bytes\0with a NUL");
    for (int kind : { 0, 1, 5, -3, 99 })
    {
        SCOPED_TRACE(kind);
        ByteBuffer out;
        // Longer than the input, so a decoder that appended or left the old tail in place would
        // fail the comparison.
        out.AppendString("previous contents that are longer");
        EXPECT_EQ(Decode(input, kind, out), "");
        EXPECT_TRUE(BytesOf(out) == input);
    }
    ByteBuffer out;
    EXPECT_EQ(Decode({}, dataKindRaw, out), "");
    EXPECT_EQ(out.GetLength(), 0);
}

TEST(DecodeFileData, ZstdFrames)
{
    const Bytes original = NoiseBytes(70000, 3);
    ByteBuffer out;
    out.AppendString("old");
    EXPECT_EQ(Decode(Zstd(original, true), dataKindZstd, out), "");
    EXPECT_TRUE(BytesOf(out) == original);

    // A million zeros pack into a very small frame, so the sizes claimed below can be far beyond
    // anything its blocks could yield.
    Bytes zeros(1000000, 0);
    Bytes claimsMore = Zstd(zeros, true);
    SetContentSize(claimsMore, 1000001);
    Bytes claimsHuge = Zstd(zeros, true);
    SetContentSize(claimsHuge, 0x10000000u); // fits a buffer, but far beyond what its few blocks hold
    Bytes claimsTooMuch = Zstd(zeros, true);
    SetContentSize(claimsTooMuch, 0x7FFFFFF0u); // no 32-bit buffer holds it
    Bytes truncated = Zstd(original, true);
    truncated.resize(truncated.size() / 2);

    // The size in the header is checked before it is used: an implausible one counts as a damaged
    // frame, one too large for the buffer as lack of memory. Being off by a single byte shows only
    // when the content is unpacked.
    const std::vector<std::tuple<const char*, Bytes, std::string>> failures = {
        { "no recorded size", Zstd(original, false), "Decompression size unknown." },
        { "not zstd", BytesOf("plain text, no frame"), "Unknown compression format" },
        { "too short for a header", Bytes { 0x28, 0xB5 }, "Unknown compression format" },
        { "size one more than the content", claimsMore, "Impossible decompression condition" },
        { "size no frame of this length can have", claimsHuge, "Impossible decompression condition" },
        { "size beyond a 32-bit buffer", claimsTooMuch, "Not enough memory!" },
        { "truncated frame", truncated, "Impossible decompression condition" },
    };
    for (const auto& [name, frame, message] : failures)
    {
        SCOPED_TRACE(name);
        // A fresh buffer for each frame, so its capacity reflects this one failure.
        ByteBuffer failed;
        EXPECT_EQ(Decode(frame, dataKindZstd, failed), message);
        EXPECT_LT(failed.GetCapacity(), 2000000); // nothing was allocated for the claimed size
    }
}

TEST(DecodeFileData, AudioBecomesWholeBlocksOfTheFirstChannel)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const auto left = Ramp(1000, 0.5f);
    const auto right = Ramp(1000, -0.25f);

    struct Case
    {
        const char* name;
        Bytes file;
        size_t samples;
        float tolerance;
    };
    // Output comes in blocks of 256 samples and the rest is dropped: 1000 give 3 * 256 = 768, 300
    // give 256, and 255 give none without being an error. The tolerances follow the sample format,
    // so 16 bits, with steps of 1/32768, get the widest.
    const std::vector<Case> cases = {
        { "float wav, stereo, 1000 samples", MakeAudio(wav, { left, right }, 32), 768, 1e-7f },
        { "16-bit wav, mono, 1000 samples", MakeAudio(wav, { left }, 16), 768, 1.0f / 16000 },
        { "aiff, 300 samples", MakeAudio(aiff, { Ramp(300, 0.5f) }, 24), 256, 1e-6f },
        { "wav, 255 samples", MakeAudio(wav, { Ramp(255, 0.5f) }, 32), 0, 0 },
        { "wav, exactly 512 samples", MakeAudio(wav, { Ramp(512, 0.5f) }, 32), 512, 1e-7f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteBuffer out;
        EXPECT_EQ(Decode(c.file, dataKindAudio, out), "");
        // `left` serves for the shorter files too, as they start with the same samples. The right
        // channel has another scale, so taking it or mixing both would show.
        ExpectSamples(FloatsOf(out), left, c.samples, c.tolerance);
    }
}

TEST(DecodeFileData, CafFilesDecodeThroughLibsndfile)
{
    ScratchFolder scratch;
    const auto file = scratch / "tone.caf";
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* caf = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE(caf, nullptr);
    const auto left = Ramp(600, 0.75f);
    std::vector<float> interleaved;
    for (float s : left)
    {
        interleaved.push_back(s);
        // The second channel is the first one negated, so a mix would be silent and the wrong
        // channel would have the wrong sign.
        interleaved.push_back(-s);
    }
    // Counts frames, not single values: 600 frames hold 1200 floats and decode to two blocks, 512
    // samples. The file must be closed before it is read back, so that it is complete.
    sf_writef_float(caf, interleaved.data(), 600);
    sf_close(caf);

    ByteBuffer out;
    EXPECT_EQ(Decode(ReadBytes(file), dataKindAudio, out), "");
    ExpectSamples(FloatsOf(out), left, 512, 1e-7f);
}

TEST(DecodeFileData, DataThatIsNoAudioYieldsNothing)
{
    juce::WavAudioFormat wav;
    Bytes overclaiming = MakeAudio(wav, { Ramp(1000, 0.5f) }, 32);
    // The data chunk's size says 1 GB while the file holds 4000 bytes of samples.
    const auto at = std::search(overclaiming.begin(), overclaiming.end(), std::begin("data") , std::end("data") - 1);
    ASSERT_NE(at, overclaiming.end());
    const size_t sizeField = (size_t) (at - overclaiming.begin()) + 4;
    // The size after the tag is stored lowest byte first, so this sets its top byte and turns 4000
    // into 0x40000FA0, a little over 1 GB.
    overclaiming[sizeField + 3] = 0x40;

    const std::vector<std::pair<const char*, Bytes>> cases = {
        { "text", BytesOf("this is not audio at all, only some text") },
        { "noise", NoiseBytes(5000, 11) },
        { "empty", {} },
    };
    for (const auto& [name, input] : cases)
    {
        SCOPED_TRACE(name);
        ByteBuffer out;
        EXPECT_EQ(Decode(input, dataKindAudio, out), "");
        EXPECT_EQ(out.GetLength(), 0);
    }

    ByteBuffer out;
    EXPECT_EQ(Decode(overclaiming, dataKindAudio, out), "");
    // Some samples may still come out, but no more bytes than the file has, so the claimed size
    // does not set the length of the output.
    EXPECT_LE(out.GetLength(), (int) overclaiming.size());
}
