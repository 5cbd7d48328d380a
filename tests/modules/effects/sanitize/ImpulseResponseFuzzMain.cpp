// The impulse-response reader with JUCE's audio formats under AddressSanitizer and
// UndefinedBehaviorSanitizer: files of each basic format rendered here, then truncated, bit-flipped
// and given lying headers. Every input must give false or a plausible, finite response.
#include "modules/effects/convolution/ReadImpulseResponseFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include "support/AudioFileImage.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
// Renders small sound files in memory, damages a copy of one per case, and checks that the
// impulse-response reader refuses it or returns a believable result. The images are made once and
// reused in turn; each holds a sine of amplitude 0.7, with the second channel at twice the
// frequency of the first. RunOne reads the same bytes through both entry points, and Plausible
// judges what they return. Slow cases are reported but do not count as failures.
juce::MemoryBlock Render(juce::AudioFormat& format, double rate, int channels, int bits, int length)
{
    return RenderAudioFileImage(format, rate, channels, bits, length,
                                [](int ch, int i) { return 0.7f * float(std::sin(0.03 * i * (ch + 1))); });
}

bool Plausible(const juce::AudioBuffer<float>& ir, int rate, double seconds)
{
    // The length limit follows from the rate the reader reports: at 8000 Hz and 5 seconds, at most
    // 40000 samples.
    if (rate < 1 || rate > 384000 || ir.getNumSamples() > int(std::lround(rate * seconds)))
        return false;
    for (int ch = 0; ch < ir.getNumChannels(); ++ch)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            if (!std::isfinite(ir.getSample(ch, i)))
                return false;
    return true;
}

// The whole-file path (under 30 seconds) and the cabinet's path (cut to 5 seconds).
bool RunOne(const uint8_t* data, size_t size)
{
    juce::AudioBuffer<float> ir;
    int rate = 0;
    // Plausible comes first and limits the rate to 384000, so rate * 30 is at most 11520000 and
    // cannot overflow an int. A response of exactly 30 seconds fails here.
    if (ReadImpulseResponseData(data, size, ir, rate) && (!Plausible(ir, rate, 30.0) || ir.getNumSamples() >= rate * 30))
        return false;
    juce::AudioBuffer<float> cut;
    int cutRate = 0;
    // Unlike the path above, a response of exactly 5 seconds is allowed, since that is what a cut
    // leaves. Results other than read pass.
    if (ReadImpulseResponse(data, size, cut, cutRate, 5.0) == ImpulseResponseRead::read && !Plausible(cut, cutRate, 5.0))
        return false;
    return true;
}
}

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 400;
    std::mt19937 rng(uint32_t(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1));
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    // The last image has 48000 samples at 8000 Hz, so 6 seconds, and makes the cut to 5 seconds
    // take effect.
    const std::vector<juce::MemoryBlock> images = { Render(wav, 44100, 2, 16, 2000), Render(wav, 96000, 1, 32, 1500),
                                                    Render(aiff, 44100, 2, 24, 2000), Render(flac, 48000, 2, 16, 2000),
                                                    Render(ogg, 44100, 2, 16, 4000),
                                                    Render(wav, 8000, 1, 16, 48000) }; // longer than 5 seconds
    int failed = 0;
    for (int c = 0; c < cases; ++c)
    {
        const juce::MemoryBlock& image = images[size_t(c) % images.size()];
        const auto* base = static_cast<const uint8_t*>(image.getData());
        std::vector<uint8_t> v(base, base + image.getSize());
        // An empty image would make the modulo operations below divide by zero.
        if (v.empty())
            continue;
        switch (rng() % 3)
        {
        // Cuts to between 0 and size - 1 bytes. Shrinking a vector keeps its capacity, so a read
        // past the new end could go unnoticed in v itself.
        case 0: v.resize(rng() % v.size()); break;
        case 1:
            // Overwrites 1 to 8 bytes within the first 128, where the headers are.
            for (int k = 0; k < 1 + int(rng() % 8); ++k)
                v[rng() % std::min<size_t>(v.size(), 128)] = uint8_t(rng());
            break;
        default:
            // Flips 1 to 30 single bits anywhere in the file, sound data included.
            for (int k = 0; k < 1 + int(rng() % 30); ++k)
                v[rng() % v.size()] ^= uint8_t(1u << (rng() % 8));
        }
        // An exact-size heap copy, so that reads past the end are caught.
        std::vector<uint8_t> exact(v);
        // Printed before the read, so that if a sanitizer stops the program the last line names
        // the case.
        if (std::getenv("FUZZ_TRACE") != nullptr)
            std::fprintf(stderr, "case %d\n", c);
        const auto t0 = std::chrono::steady_clock::now();
        if (!RunOne(exact.data(), exact.size()))
            ++failed;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (seconds > 1.0)
            std::fprintf(stderr, "case %d (image %d, %zu bytes) took %.1f s\n", c, c % int(images.size()), exact.size(), seconds);
    }
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
