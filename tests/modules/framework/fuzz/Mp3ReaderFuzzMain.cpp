// The readers of compressed media files under AddressSanitizer and UndefinedBehaviorSanitizer,
// one chosen by name as the first argument:
// - mp3: the MP3 reader on files made by lame here (mono and stereo, 44.1 and 48 kHz, CBR and VBR,
//   with and without an ID3 tag);
// - video: the audio reader of video files and the picture decoder (libavformat, libavcodec,
//   libswscale) on MP4, AVI and MOV clips made here with libavcodec's encoders.
// The files are truncated, bit-flipped, given random header bytes, spliced into each other and
// prefixed with junk. Every input must be refused or give a reader with a plausible format whose
// reads and seeks stay in bounds and give finite samples, and pictures of the size they claim.
// Arguments: parser, number of cases, seed. Exits with 77 (skipped) when lame is missing for mp3.
#include "modules/framework/Mpg123AudioFormat.h"
#include "platform/VideoAudioFormat.h"
#include "platform/VideoPictureDecoder.h"

#include "support/LameEncode.h"
#include "support/VideoClipWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

std::vector<Bytes> MakeSeeds()
{
    std::vector<Bytes> seeds;
    for (const int channels : { 1, 2 })
        for (const double rate : { 44100.0, 48000.0 })
            for (const char* options : { "-b 96", "-V 4", "-b 64 --add-id3v2 --tt Seed", "-V 6 -t" })
            {
                const juce::MemoryBlock mp3 = EncodeWithLame(SineSource(channels, rate, 6000), rate, options);
                const auto* p = static_cast<const uint8_t*>(mp3.getData());
                seeds.emplace_back(p, p + mp3.getSize());
            }
    return seeds;
}

Bytes Mutate(const std::vector<Bytes>& seeds, std::mt19937& rng)
{
    Bytes v = seeds[rng() % seeds.size()];
    if (v.empty())
        return v;
    switch (rng() % 5)
    {
    case 0: v.resize(rng() % v.size()); break;
    case 1: // the tag and the first frame headers
        for (int k = 0; k < 1 + int(rng() % 8); ++k)
            v[rng() % std::min<size_t>(v.size(), 600)] = uint8_t(rng());
        break;
    case 2:
        for (int k = 0; k < 1 + int(rng() % 40); ++k)
            v[rng() % v.size()] ^= uint8_t(1u << (rng() % 8));
        break;
    case 3: // the head of one file and the tail of another: rate and channel changes mid-stream
    {
        const Bytes& other = seeds[rng() % seeds.size()];
        const size_t cut = rng() % v.size(), from = other.empty() ? 0 : rng() % other.size();
        v.resize(cut);
        v.insert(v.end(), other.begin() + long(from), other.end());
        break;
    }
    default:
    {
        Bytes junk(rng() % 4096);
        for (auto& b : junk)
            b = uint8_t(rng() % 3 == 0 ? 0xFF : rng());
        v.insert(v.begin() + long(rng() % v.size()), junk.begin(), junk.end());
    }
    }
    return v;
}

// False when the reader's format is implausible; reads and seeks themselves are checked by the
// sanitizers.
int opened = 0;
long long nonFinite = 0;

// The clips the video parser starts from: one of each container, with sound (AAC, or PCM in the
// AVI) and a picture track.
std::vector<Bytes> MakeVideoSeeds()
{
    std::vector<Bytes> seeds;
    const auto sound = SineSource(2, 22050, 6000);
    const juce::File folder = UniqueTempFolder("strandel-video-seeds");
    folder.createDirectory();
    for (const char* name : { "a.mp4", "b.avi", "c.mov" })
    {
        VideoClipShape shape;
        shape.width = 48;
        shape.height = 32;
        shape.framesPerSecond = 10;
        shape.seconds = 0.3;
        shape.audio = &sound;
        shape.audioRate = 22050;
        shape.pcmAudio = juce::String(name).endsWith(".avi");
        juce::MemoryBlock clip;
        if (WriteVideoClip(folder.getChildFile(name), shape))
            folder.getChildFile(name).loadFileAsData(clip);
        const auto* p = static_cast<const uint8_t*>(clip.getData());
        seeds.emplace_back(p, p + clip.getSize());
    }
    folder.deleteRecursively();
    return seeds;
}

enum class Parser { mp3, video };

bool RunOne(Parser parser, juce::AudioFormat& format, const Bytes& input, std::mt19937& rng)
{
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::MemoryInputStream(input.data(), input.size(), false), true));
    if (reader == nullptr)
        return true;
    // No MPEG frame carries more than 1152 samples, and none is shorter than 24 bytes. The video
    // reader holds at most its longest duration, and no AAC or PCM packet is shorter than a byte.
    const bool mp3 = parser == Parser::mp3;
    const juce::int64 bound = mp3 ? juce::int64(input.size()) / 24 * 1152 + 1152
                                  : std::min<juce::int64>(juce::int64(input.size()) * 2048, juce::int64(reader->sampleRate * 60.0) + 1);
    if (reader->sampleRate < (mp3 ? 8000 : 1000) || reader->sampleRate > (mp3 ? 48000 : 384000) || reader->numChannels < 1
        || reader->numChannels > 2 || reader->lengthInSamples <= 0 || reader->lengthInSamples > bound)
    {
        std::fprintf(stderr, "implausible reader: %g Hz, %u channels, %lld samples from %zu bytes\n", reader->sampleRate,
                     reader->numChannels, (long long) reader->lengthInSamples, input.size());
        return false;
    }
    ++opened;
    juce::AudioBuffer<float> block(2, 1000);
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += 1000)
    {
        if (! reader->read(&block, 0, 1000, at, true, true))
            break;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1000; ++i)
                nonFinite += std::isfinite(block.getSample(c, i)) ? 0 : 1;
    }
    for (int k = 0; k < 4; ++k)
        reader->read(&block, 0, int(rng() % 1000), juce::int64(rng() % uint32_t(reader->lengthInSamples + 2000)) - 1000, true, true);
    return true;
}

// The picture decoder over the same bytes: every picture as large as it says, then a seek.
int pictures = 0;

bool RunPictures(const Bytes& input, std::mt19937& rng)
{
    juce::MemoryInputStream stream(input.data(), input.size(), false);
    VideoPictureDecoder decoder(stream);
    VideoPicture picture;
    bool plausible = true;
    const auto next = [&] {
        if (!decoder.Next(picture))
            return false;
        ++pictures;
        plausible = plausible && picture.width > 0 && picture.height > 0
                    && int64_t(picture.width) * picture.height <= VideoPictureDecoder::kMostPixels
                    && picture.pixels.size() == size_t(picture.width) * size_t(picture.height)
                    && std::isfinite(picture.seconds);
        return true;
    };
    for (int k = 0; k < 12 && next(); ++k)
    {
    }
    decoder.SeekTo(double(rng() % 400) / 1000.0);
    for (int k = 0; k < 3 && next(); ++k)
    {
    }
    if (!plausible)
        std::fprintf(stderr, "implausible picture: %d x %d, %zu pixels from %zu bytes\n", picture.width, picture.height,
                     picture.pixels.size(), input.size());
    return plausible;
}
} // namespace

// mp3_reader_fuzz_asan <mp3|video> [cases] [seed]
int main(int argc, char** argv)
{
    const Parser parser = argc > 1 && std::string(argv[1]) == "video" ? Parser::video : Parser::mp3;
    if (parser == Parser::mp3 && ! LameAvailable())
    {
        std::printf("lame is not installed\n");
        return 77;
    }
    const int cases = argc > 2 ? std::atoi(argv[2]) : 400;
    std::mt19937 rng(uint32_t(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1));
    const std::vector<Bytes> seeds = parser == Parser::mp3 ? MakeSeeds() : MakeVideoSeeds();
    for (const Bytes& seed : seeds)
        if (seed.empty())
        {
            std::printf("no seed file was made\n");
            return 1;
        }
    const auto format = parser == Parser::mp3 ? CreateMpg123AudioFormat() : CreateVideoAudioFormat(60.0);
    int failed = 0;
    for (int c = 0; c < cases; ++c)
    {
        // An exact-size heap copy, so that reads past the end are caught.
        const Bytes mutated = Mutate(seeds, rng);
        const Bytes input(mutated.begin(), mutated.end());
        if (std::getenv("FUZZ_TRACE") != nullptr)
            std::fprintf(stderr, "case %d (%zu bytes)\n", c, input.size());
        const auto t0 = std::chrono::steady_clock::now();
        if (! RunOne(parser, *format, input, rng))
            ++failed;
        if (parser == Parser::video && ! RunPictures(input, rng))
            ++failed;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (seconds > 1.0)
            std::fprintf(stderr, "case %d (%zu bytes) took %.1f s\n", c, input.size(), seconds);
    }
    failed += nonFinite > 0 ? 1 : 0;
    std::printf("%d passed, %d failed; %d opened, %d pictures, %lld non-finite samples\n", cases - failed, failed, opened,
                pictures, nonFinite);
    return failed == 0 ? 0 : 1;
}
