/*
 * Feeds audio file images from memory to the impulse response reader and checks what it accepts,
 * refuses and leaves alone. The images are rendered through JUCE's own writers, then used whole,
 * with single header fields overwritten, or with random damage. Whatever the bytes say, an
 * accepted response has to be finite, with a rate from 1 to 384000 and less than 30 seconds long.
 * A refusal has to leave the caller's buffer and rate as they were.
 */
#include "modules/effects/convolution/ReadImpulseResponseFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include "support/AudioFileImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
// A short decaying click rendered into a file image of the given format.
juce::MemoryBlock Render(juce::AudioFormat& format, double rate, int channels, int bits, int length)
{
    // Channel 1 swings at twice the frequency of channel 0. The first peak, near sample 31, is
    // about 0.8 * 0.9 = 0.72, well above the 0.3 that the format test asks for even after lossy
    // coding.
    return RenderAudioFileImage(format, rate, channels, bits, length, [](int ch, int i) {
        return 0.8f * float(std::exp(-i / 300.0) * std::sin(0.05 * i * (ch + 1)));
    });
}

struct Image
{
    const char* name;
    juce::MemoryBlock bytes;
};

std::vector<Image> Images()
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    // Each length is well over the 1000 samples the format test requires, and the rates are the
    // two it allows.
    return { { "wav16", Render(wav, 44100, 2, 16, 3000) }, { "wav32f", Render(wav, 48000, 1, 32, 2000) },
             { "aiff", Render(aiff, 44100, 2, 24, 2500) }, { "flac", Render(flac, 44100, 2, 16, 3000) },
             { "ogg", Render(ogg, 44100, 2, 16, 6000) } };
}

bool Finite(const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite(b.getSample(ch, i)))
                return false;
    return true;
}

TEST(ReadImpulseResponseFile, ReadsEveryBasicFormat)
{
    for (const Image& image : Images())
    {
        ASSERT_GT(image.bytes.getSize(), 0u) << image.name;
        juce::AudioBuffer<float> ir;
        int rate = 0;
        ASSERT_TRUE(ReadImpulseResponseData(image.bytes.getData(), image.bytes.getSize(), ir, rate)) << image.name;
        EXPECT_GT(ir.getNumSamples(), 1000) << image.name;
        EXPECT_GT(ir.getMagnitude(0, ir.getNumSamples()), 0.3f) << image.name;
        EXPECT_TRUE(rate == 44100 || rate == 48000) << image.name;
    }
}

TEST(ReadImpulseResponseFile, LyingHeadersAreRefusedAndLeaveTheResponse)
{
    juce::WavAudioFormat wav;
    const juce::MemoryBlock good = Render(wav, 44100, 1, 16, 1000);
    const auto* base = static_cast<const uint8_t*>(good.getData());
    // Overwrites bytes in a fresh copy, so the good image stays intact and the size never changes.
    // The offset and the bytes have to lie inside the image.
    const auto patched = [&](size_t offset, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> v(base, base + good.getSize());
        std::copy(bytes.begin(), bytes.end(), v.begin() + long(offset));
        return v;
    };
    // The search starts behind the 12 bytes of RIFF header, so a hit is never 0 and 0 can stand
    // for "not found".
    const auto find = [&](const char* tag) {
        for (size_t i = 12; i + 4 <= good.getSize(); ++i)
            if (std::memcmp(base + i, tag, 4) == 0)
                return i;
        return size_t(0);
    };
    const size_t fmt = find("fmt "), data = find("data");
    ASSERT_GT(fmt, 0u);
    ASSERT_GT(data, 0u);
    // Counted from the "fmt " tag, 4 bytes of tag, 4 of size and 2 of format code put the channel
    // count at 10 and the sample rate at 12, both little-endian.
    const std::vector<std::vector<uint8_t>> liars = {
        patched(fmt + 10, { 0xff, 0xff }),             // 65535 channels
        patched(fmt + 12, { 0x00, 0x00, 0x00, 0x10 }), // 268 MHz
        patched(fmt + 12, { 0x00, 0x00, 0x00, 0x00 }), // 0 Hz
    };
    for (size_t k = 0; k < liars.size(); ++k)
    {
        // Seven samples and a rate of 1234 are marks that show whether a refused file touched the
        // outputs.
        juce::AudioBuffer<float> ir(1, 7);
        ir.clear();
        int rate = 1234;
        EXPECT_FALSE(ReadImpulseResponseData(liars[k].data(), liars[k].size(), ir, rate)) << k;
        EXPECT_EQ(ir.getNumSamples(), 7);
        EXPECT_EQ(rate, 1234);
    }
    // A data size far beyond the file: never more samples than the bytes hold.
    const auto huge = patched(data + 4, { 0xf0, 0xff, 0xff, 0x7f });
    juce::AudioBuffer<float> ir;
    int rate = 0;
    // Refusing the file is fine too; only an accepted one is held to the 1000 samples really
    // there.
    if (ReadImpulseResponseData(huge.data(), huge.size(), ir, rate))
    {
        EXPECT_LE(ir.getNumSamples(), 1000);
    }
}

TEST(ReadImpulseResponseFile, TruncatedAndDamagedFilesNeverCrash)
{
    // A fixed seed repeats the same damage in each run, so the image name and case number in a
    // failure message are enough to find it again.
    std::mt19937 rng(5);
    for (const Image& image : Images())
    {
        const auto* base = static_cast<const uint8_t*>(image.bytes.getData());
        const size_t size = image.bytes.getSize();
        for (int c = 0; c < 150; ++c)
        {
            std::vector<uint8_t> v(base, base + size);
            // Even cases cut the file anywhere from 0 to size - 1 bytes. Odd ones flip 1 to 7
            // single bits within the first 256 bytes, where the headers lie: case 13 flips 1 + 13
            // % 7 = 7.
            if (c % 2 == 0)
                v.resize(rng() % size);
            else
                for (int flips = 0; flips < 1 + c % 7; ++flips)
                    v[rng() % std::min<size_t>(size, 256)] ^= uint8_t(1u << (rng() % 8));
            juce::AudioBuffer<float> ir;
            int rate = 0;
            if (ReadImpulseResponseData(v.data(), v.size(), ir, rate))
            {
                EXPECT_TRUE(Finite(ir)) << image.name << " " << c;
                EXPECT_GE(rate, 1);
                EXPECT_LE(rate, 384000);
                // At 44100 Hz this allows at most 1322999 samples.
                EXPECT_LT(ir.getNumSamples(), rate * 30);
            }
        }
    }
}
}
