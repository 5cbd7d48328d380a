#include "modules/framework/AudioDataDecoding.h"

#include "app/ByteBuffer.h"
#include "modules/framework/AudioFormatList.h"
#include "modules/framework/SndfileAudioReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <climits>

namespace
{
constexpr int blockSize = 256;
// No codec we read yields more samples than this per byte of input (silence in FLAC comes
// closest, at a few thousand); a header that claims more is not believed.
constexpr juce::int64 maxSamplesPerInputByte = 65536;

std::unique_ptr<juce::AudioFormatReader> TryFormat(juce::AudioFormat& format, const void* data, std::size_t size)
{
    auto* stream = new juce::MemoryInputStream(data, size, false);
    return std::unique_ptr<juce::AudioFormatReader>(format.createReaderFor(stream, true));
}

// Formats with a strong signature first, libsndfile's among them; MP3 last, as its frame search
// could take other data for a stream.
std::unique_ptr<juce::AudioFormatReader> CreateReader(const void* data, std::size_t size)
{
    juce::AudioFormatManager formats;
    RegisterAudioFormats(formats);
    juce::AudioFormat* mp3 = formats.findFormatForFileExtension(".mp3");
    for (juce::AudioFormat* format : formats)
        if (format != mp3)
            if (auto reader = TryFormat(*format, data, size))
                return reader;

    if (auto reader = CreateSndfileAudioReader(data, size))
        return reader;
    return mp3 != nullptr ? TryFormat(*mp3, data, size) : nullptr;
}

// Uncompressed readers hold at most one frame per frame's worth of bytes.
bool IsUncompressedPcm(const juce::AudioFormatReader& reader)
{
    const auto& name = reader.getFormatName();
    return name == "WAV file" || name == "AIFF file";
}

juce::int64 SamplesToRead(const juce::AudioFormatReader& reader, std::size_t size)
{
    juce::int64 samples = reader.lengthInSamples;
    const auto inputBytes = (juce::int64) size;
    samples = std::min(samples, inputBytes * maxSamplesPerInputByte);
    if (IsUncompressedPcm(reader) && reader.bitsPerSample > 0 && reader.numChannels > 0)
    {
        const juce::int64 frameBytes = (juce::int64) ((reader.bitsPerSample + 7) / 8) * reader.numChannels;
        samples = std::min(samples, inputBytes / frameBytes);
    }
    // The buffer's length is a signed 32-bit count of bytes.
    samples = std::min(samples, (juce::int64) (INT_MAX / (int) sizeof(float)) - blockSize);
    return samples < 0 ? 0 : samples;
}
} // namespace

void DecodeAudioData(const void* data, std::size_t size, ByteBuffer& out)
{
    if (data == nullptr || size == 0)
        return;
    auto reader = CreateReader(data, size);
    if (reader == nullptr)
        return;

    const juce::int64 blocks = SamplesToRead(*reader, size) / blockSize;
    float left[blockSize], right[blockSize];
    float* channels[2] = { left, right };
    for (juce::int64 b = 0; b < blocks; ++b)
    {
        if (! reader->read(channels, 2, b * blockSize, blockSize))
            break;
        for (float sample : left)
            out.AppendFloat(sample);
    }
}
