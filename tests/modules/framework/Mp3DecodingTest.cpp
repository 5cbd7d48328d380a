// MP3 files made by lame at test time, read back through every path that opens audio: data
// decoding (bytes in memory), an impulse-response load and the engine's format manager (files).
// Damaged, foreign and oddly built streams give a clear refusal or their decodable part.
#include "modules/framework/AudioFormatList.h"
#include "modules/framework/DataDecoding.h"

#include "app/ByteBuffer.h"
#include "engine/VoderirEngine.h"
#include "modules/effects/convolution/ReadImpulseResponseFile.h"
#include "support/LameEncode.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
constexpr int kMp3Frame = 1152;
// Leaves 49 samples over in both units: 26 * 1152 + 49 and 117 * 256 + 49. A path that rounds its
// length to frames or blocks therefore shows up as a wrong sample count.
constexpr int kSourceLength = 30001; // neither whole frames nor whole blocks of 256

// The common result of every decoding path, so that one set of checks serves them all. From
// FromReader, no channels at all means that no format accepted the stream; ThroughDataDecoding
// always gives one channel, which may be empty.
struct Decoded
{
    std::vector<std::vector<float>> channels;
    double rate = 0.0; // 0 where the path does not report it
    bool readAll = false;
};

// Takes ownership of the raw pointer that createReaderFor hands out, null included, and deletes
// the reader before it returns. The samples are copied into vectors, so the result outlives the
// reader and whatever the reader was reading from.
Decoded FromReader(juce::AudioFormatReader* opened)
{
    std::unique_ptr<juce::AudioFormatReader> reader(opened);
    Decoded d;
    if (reader == nullptr)
        return d;
    // Sized by the length the reader claims, so a wrong claim later shows up as a wrong vector
    // size.
    juce::AudioBuffer<float> buffer(int(reader->numChannels), int(reader->lengthInSamples));
    d.readAll = reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    d.rate = reader->sampleRate;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        d.channels.emplace_back(buffer.getReadPointer(c), buffer.getReadPointer(c) + buffer.getNumSamples());
    return d;
}

// A reader from the program's format list over bytes in memory.
Decoded FromMemory(const juce::MemoryBlock& bytes)
{
    juce::AudioFormatManager formats;
    RegisterAudioFormats(formats);
    // The stream refers to the bytes without copying them (false). That holds because FromReader
    // has finished with the reader while the caller's block is still alive.
    return FromReader(formats.createReaderFor(std::make_unique<juce::MemoryInputStream>(bytes, false)));
}

// Has no use for the file, and leaves rate at 0 because DecodeFileData reports none. It also runs
// on streams that must be refused, so its check on error demands an empty message there too.
Decoded ThroughDataDecoding(const juce::MemoryBlock& bytes, const juce::File&)
{
    ByteBuffer out;
    // Filled beforehand so that the check below proves DecodeFileData clears the string itself
    // instead of leaving it untouched.
    std::string error = "left over";
    DecodeFileData(error, bytes.getData(), bytes.getSize(), dataKindAudio, &out);
    EXPECT_EQ(error, "");
    Decoded d;
    // There is no success flag to pass on here, so output of more than zero bytes counts as a
    // complete read.
    d.readAll = out.GetLength() > 0;
    const auto* floats = reinterpret_cast<const float*>(out.GetData());
    d.channels.emplace_back(floats, floats + out.GetLength() / int(sizeof(float)));
    return d;
}

Decoded ThroughImpulseResponse(const juce::MemoryBlock&, const juce::File& file)
{
    juce::AudioBuffer<float> response;
    int rate = 0;
    Decoded d;
    d.readAll = ReadImpulseResponseFile(file, response, rate);
    d.rate = rate;
    for (int c = 0; c < response.getNumChannels(); ++c)
        d.channels.emplace_back(response.getReadPointer(c), response.getReadPointer(c) + response.getNumSamples());
    return d;
}

Decoded ThroughEngineManager(const juce::MemoryBlock&, const juce::File& file)
{
    // Must outlive the reader that its manager creates; FromReader drains and deletes that reader
    // within the return statement, before the engine is destroyed.
    VoderirEngine engine { nullptr };
    return FromReader(engine.GetAudioFormatManager().createReaderFor(file));
}

// The signal-to-noise ratio of decoded against source in dB, at the lag that fits best: the codec's
// delay where it is not undone. A sine fits itself at every period, so the lag is sought near
// where the decoded sound starts, over the whole overlap.
double AlignedSnrDb(const std::vector<float>& source, const std::vector<float>& decoded)
{
    // Compares source[i] with decoded[i + lag], so a positive lag means the decoded sound comes
    // late. The loop starts no lower than -lag to keep i + lag from going negative, and its end
    // keeps both indices inside their vectors.
    auto snrAt = [&](int lag) {
        double signal = 0.0, noise = 0.0;
        // The first and last half frame carry the codec's onset and tail.
        const int end = std::min(int(source.size()), int(decoded.size()) - lag) - kMp3Frame / 2;
        for (int i = std::max(kMp3Frame / 2, -lag); i < end; ++i)
        {
            const double s = source[size_t(i)], e = decoded[size_t(i + lag)] - s;
            signal += s * s;
            noise += e * e;
        }
        // The floors keep the division and the logarithm finite. Without an overlap both sums are
        // 0 and the result is 0 dB, which fails the 30 dB the tests ask for, that is, noise power
        // below a thousandth of the signal's.
        return 10.0 * std::log10(std::max(signal, 1e-30) / std::max(noise, 1e-30));
    };
    // Index of the first sample louder than 0.1, or the vector's size if none is, so silence gives
    // a poor guess but no invalid index.
    auto onset = [](const std::vector<float>& x) {
        return int(std::find_if(x.begin(), x.end(), [](float v) { return std::abs(v) > 0.1f; }) - x.begin());
    };
    const int guess = onset(decoded) - onset(source);
    double best = -1e9;
    // Tries 301 lags around the guess, since coding noise can move the first loud sample a little.
    // A much wider search could settle on another period of the sine and hide a wrong delay.
    for (int lag = guess - 150; lag <= guess + 150; ++lag)
        best = std::max(best, snrAt(lag));
    return best;
}

struct Mp3Case
{
    const char* name;
    int channels;
    double rate;
    const char* lameOptions;
    int lengthSlack; // 0: lame's gapless info is honoured to the sample
};

const Mp3Case kCases[] = {
    { "mono 44.1 kHz CBR", 1, 44100, "-b 256", 0 },
    { "mono 48 kHz VBR with ID3", 1, 48000, "-V 2 --add-id3v2 --tt Sine", 0 },
    { "mono 44.1 kHz VBR", 1, 44100, "-V 2", 0 },
    { "mono 48 kHz CBR with ID3", 1, 48000, "-b 256 --add-id3v2 --tt Sine", 0 },
    { "stereo 44.1 kHz CBR with ID3", 2, 44100, "-b 320 --add-id3v2 --tt Sine", 0 },
    { "stereo 48 kHz CBR", 2, 48000, "-b 320", 0 },
    { "stereo 44.1 kHz VBR", 2, 44100, "-V 2", 0 },
    { "stereo 48 kHz VBR with ID3", 2, 48000, "-V 2 --add-id3v2 --tt Sine", 0 },
    // No info frame: the length comes from the scan, with the encoder's delay and padding in it.
    { "stereo 44.1 kHz VBR without info frame", 2, 44100, "-V 2 -t", 2 * kMp3Frame },
};

struct Path
{
    const char* name;
    std::function<Decoded(const juce::MemoryBlock&, const juce::File&)> decode;
    bool firstChannelInBlocks; // data decoding keeps channel 0 in whole blocks of 256
};

// Each path gets the same MP3 both as bytes and as a file and ignores the form it does not need,
// which lets one loop drive all three.
const Path kPaths[] = {
    { "data decoding", ThroughDataDecoding, true },
    { "impulse response", ThroughImpulseResponse, false },
    { "engine format manager", ThroughEngineManager, false },
};

class Mp3Decoding : public ::testing::Test
{
protected:
    // A skip here keeps the test body from running, but TearDown is still called.
    void SetUp() override
    {
        if (! LameAvailable())
            GTEST_SKIP() << "lame is not installed";
        folder.createDirectory();
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Replaces an earlier file of the same name, so the loop over the cases can reuse one. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    juce::File Write(const juce::MemoryBlock& bytes, const char* name)
    {
        const juce::File file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        return file;
    }

    const juce::File folder = UniqueTempFolder("strandel-mp3");
};
} // namespace

// Runs nine encodings through three paths. Each result must have the right channel count, rate and
// length, and then match the source sine above 30 dB, so a stream that opens but decodes to the
// wrong sound fails as well.
TEST_F(Mp3Decoding, LameFilesDecodeToTheirSourceThroughEveryPath)
{
    for (const Mp3Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const auto source = SineSource(c.channels, c.rate, kSourceLength);
        const juce::MemoryBlock mp3 = EncodeWithLame(source, c.rate, c.lameOptions);
        ASSERT_GT(mp3.getSize(), 0u);
        const juce::File file = Write(mp3, "case.mp3");
        for (const Path& path : kPaths)
        {
            SCOPED_TRACE(path.name);
            const Decoded d = path.decode(mp3, file);
            ASSERT_TRUE(d.readAll);
            // Data decoding hands back channel 0 alone, even for a stereo file; the other paths
            // keep the file's channels.
            ASSERT_EQ(int(d.channels.size()), path.firstChannelInBlocks ? 1 : c.channels);
            if (d.rate != 0.0)
            {
                EXPECT_EQ(d.rate, c.rate);
            }
            const int length = int(d.channels[0].size());
            if (path.firstChannelInBlocks)
            {
                EXPECT_EQ(length % 256, 0);
            }
            // With a slack of 0 the file paths must give exactly 30001 samples. Data decoding may
            // differ by up to 255: rounding up to 118 blocks gives 30208, which is 207 too many.
            // Without an info frame 2304 samples are added to either allowance.
            EXPECT_LE(std::abs(length - kSourceLength), c.lengthSlack + (path.firstChannelInBlocks ? 255 : 0)) << length;
            for (size_t ch = 0; ch < d.channels.size(); ++ch)
            {
                const float* s = source.getReadPointer(int(ch));
                const double snr = AlignedSnrDb(std::vector<float>(s, s + kSourceLength), d.channels[ch]);
                EXPECT_GT(snr, 30.0) << "channel " << ch;
            }
        }
    }
}

TEST_F(Mp3Decoding, OneFormatReadsMp3AndSeeksToTheSample)
{
    VoderirEngine engine { nullptr };
    int mp3Formats = 0;
    for (auto* format : engine.GetAudioFormatManager())
        mp3Formats += format->getFileExtensions().contains(".mp3") ? 1 : 0;
    // The manager tries its formats in turn and takes the first that accepts the file, so with two
    // .mp3 formats the order of registration would decide which one decodes.
    EXPECT_EQ(mp3Formats, 1);

    const auto source = SineSource(2, 44100, kSourceLength);
    const juce::File file = Write(EncodeWithLame(source, 44100, "-V 2"), "seek.mp3");
    // One pass from start to end serves as the reference for the partial reads below; whether it
    // matches the source is the previous test's concern.
    const Decoded whole = FromReader(engine.GetAudioFormatManager().createReaderFor(file));
    ASSERT_TRUE(whole.readAll);

    // The same reader serves all four reads, so decoder state left by one position would spoil the
    // next. 12345 lies inside a frame (10 * 1152 + 825), which makes the reader discard samples to
    // land on the exact one.
    std::unique_ptr<juce::AudioFormatReader> reader(engine.GetAudioFormatManager().createReaderFor(file));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->getFormatName(), "MP3 file");
    // Forwards past frames, backwards to the start, and a range reaching past the end.
    for (const int start : { 12345, 1000, 0, kSourceLength - 700 })
    {
        SCOPED_TRACE(start);
        juce::AudioBuffer<float> part(2, 1500);
        ASSERT_TRUE(reader->read(&part, 0, 1500, start, true, true));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1500; ++i)
            {
                // The last range starts at 29301, so its first 700 samples are sound and the other
                // 800 lie past the end, where the reader must succeed and deliver zeros.
                const float expected = start + i < kSourceLength ? whole.channels[size_t(c)][size_t(start + i)] : 0.0f;
                ASSERT_NEAR(part.getSample(c, i), expected, 1e-5f) << "channel " << c << " sample " << i;
            }
    }
}

TEST_F(Mp3Decoding, DamagedAndForeignStreamsGiveARefusalOrTheirDecodablePart)
{
    const auto at44 = SineSource(2, 44100, kSourceLength), at48 = SineSource(2, 48000, kSourceLength);
    const juce::MemoryBlock cbr = EncodeWithLame(at44, 44100, "-b 320");
    const juce::MemoryBlock second = EncodeWithLame(at48, 48000, "-b 320");
    // The -t option leaves out lame's info frame, so nothing in these streams states the length
    // and it has to come from the frames themselves.
    const juce::MemoryBlock bare44 = EncodeWithLame(at44, 44100, "-b 320 -t"), bare48 = EncodeWithLame(at48, 48000, "-b 320 -t");
    ASSERT_GT(cbr.getSize(), 0u);

    auto join = [](std::initializer_list<juce::MemoryBlock> parts) {
        juce::MemoryBlock joined;
        for (const auto& p : parts)
            joined.append(p.getData(), p.getSize());
        return joined;
    };
    // The size must not exceed the block's own, because that many bytes are copied from it.
    auto truncated = [](const juce::MemoryBlock& b, size_t size) { return juce::MemoryBlock(b.getData(), size); };
    // An ID3v2 tag of the given body size (sync-safe size field) before the stream.
    auto tagged = [](size_t body, const juce::MemoryBlock& stream) {
        juce::MemoryBlock out;
        // Four size bytes carry 7 bits each, with the top bit clear so that they cannot look like
        // a frame sync. 10 << 20 becomes 5, 0, 0, 0 and 200 << 20 becomes 100, 0, 0, 0.
        const uint8_t header[10] = { 'I', 'D', '3', 3, 0, 0, uint8_t((body >> 21) & 127), uint8_t((body >> 14) & 127),
                                     uint8_t((body >> 7) & 127), uint8_t(body & 127) };
        out.append(header, sizeof header);
        // Adds at most 10 MB of zeros whatever the header says. The 10 MB tag is thus complete,
        // while the 200 MB one claims far more than follows it.
        out.setSize(out.getSize() + std::min<size_t>(body, 10u << 20), true);
        out.append(stream.getData(), stream.getSize());
        return out;
    };
    juce::MemoryBlock noise(200000);
    // The fixed seed gives the same noise on every run, so the refusal does not depend on chance.
    std::mt19937 rng(7);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = char(rng());

    // A refusal must hold for three entry points: the format list, data decoding and the impulse
    // response. For decodablePart the length may lie anywhere above one frame up to maxLength;
    // whole demands the exact source length.
    enum Outcome { refused, decodablePart, whole };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        Outcome outcome;
        int maxLength; // for the decodable part
    };
    // At 320 kbit/s and 44.1 kHz a frame takes about 1044 bytes (144 * 320000 / 44100), so 300
    // bytes hold no complete one. Half the file may give up to 15000 + 2304 samples. The same
    // limit applies with zeros in the middle, so the second half must not be appended. Joined
    // streams must end where the sample rate changes.
    const Case cases[] = {
        { "a megabyte of zeros", juce::MemoryBlock(1 << 20, true), refused, 0 },
        { "noise", noise, refused, 0 },
        { "more junk before the stream than the frame search covers", join({ juce::MemoryBlock(1 << 20, true), cbr }), refused, 0 },
        { "a tag that claims more than the file holds", tagged(200u << 20, juce::MemoryBlock(4000, true)), refused, 0 },
        { "cut inside the first frames", truncated(cbr, 300), refused, 0 },
        { "cut in half", truncated(cbr, cbr.getSize() / 2), decodablePart, kSourceLength / 2 + 2 * kMp3Frame },
        { "more zeros in the middle than the frame search covers",
          join({ truncated(cbr, cbr.getSize() / 2), juce::MemoryBlock(200000, true),
                 juce::MemoryBlock(static_cast<const char*>(cbr.getData()) + cbr.getSize() / 2, cbr.getSize() / 2) }),
          decodablePart, kSourceLength / 2 + 2 * kMp3Frame },
        { "44.1 then 48 kHz, with info frames", join({ cbr, second }), decodablePart, kSourceLength },
        { "44.1 then 48 kHz, without info frames", join({ bare44, bare48 }), decodablePart, kSourceLength + 2 * kMp3Frame },
        { "behind a 10 MB ID3 tag", tagged(10u << 20, cbr), whole, kSourceLength },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Decoded d = FromMemory(c.bytes);
        if (c.outcome == refused)
        {
            EXPECT_TRUE(d.channels.empty());
            const Decoded data = ThroughDataDecoding(c.bytes, {});
            EXPECT_TRUE(data.channels[0].empty()); // an audio file that cannot be decoded yields nothing
            juce::AudioBuffer<float> response;
            int rate = 0;
            EXPECT_FALSE(ReadImpulseResponseData(c.bytes.getData(), c.bytes.getSize(), response, rate));
            continue;
        }
        ASSERT_EQ(d.channels.size(), 2u);
        EXPECT_TRUE(d.readAll);
        // The 48 kHz part of a joined stream must neither change the reported rate nor be decoded
        // as if it ran at 44.1 kHz.
        EXPECT_EQ(d.rate, 44100.0);
        const int length = int(d.channels[0].size());
        if (c.outcome == whole)
        {
            EXPECT_EQ(length, kSourceLength);
        }
        EXPECT_GT(length, kMp3Frame);
        EXPECT_LE(length, c.maxLength);
        const float* s = at44.getReadPointer(0);
        // The source is cut to the decoded length, so a partial result is judged only by the
        // samples it delivered.
        EXPECT_GT(AlignedSnrDb(std::vector<float>(s, s + std::min(length, kSourceLength)), d.channels[0]), 30.0);
    }
}
