#include "modules/effects/convolution/ReadImpulseResponseFile.h"

#include "modules/framework/AudioFormatList.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <new>

namespace
{
constexpr double kMaxRate = 384000.0;
constexpr double kMaxSeconds = 30.0;
constexpr juce::int64 kMaxChannels = 64;
// Every channel of a 30-second file at 384 kHz for two channels: a bound on what one response may
// allocate, whatever a compressed file's header claims.
constexpr juce::int64 kMaxSamples = 2 * 384000 * 30;

// Uncompressed formats must hold every sample they claim; compressed ones are bounded by the
// length limit and a channel count no encoder produces beyond.
bool Plausible(const juce::AudioFormatReader& reader, juce::int64 bytes, double cutSeconds)
{
    const double rate = reader.sampleRate;
    const juce::int64 claimed = reader.lengthInSamples;
    // With a cut, a longer file keeps its beginning instead of being refused.
    const juce::int64 length = cutSeconds > 0.0 && rate >= 1.0 && rate <= kMaxRate
        ? juce::jmin(claimed, juce::int64(std::lround(cutSeconds * rate)))
        : claimed;
    const juce::int64 channels = juce::int64(reader.numChannels);
    if (!(rate >= 1.0 && rate <= kMaxRate) || length <= 0 || channels <= 0 || channels > kMaxChannels)
        return false;
    // No format stores samples wider than 64 bits; a header that says so is damaged.
    if (reader.bitsPerSample < 1 || reader.bitsPerSample > 64)
        return false;
    if ((cutSeconds <= 0.0 && !(double(length) < rate * kMaxSeconds)) || length * channels > kMaxSamples)
        return false;
    const juce::String format = reader.getFormatName();
    const bool uncompressed = format.containsIgnoreCase("wav") || format.containsIgnoreCase("aif");
    if (uncompressed)
    {
        const juce::int64 bytesPerFrame = channels * juce::jmax(1, int(reader.bitsPerSample) / 8);
        if (bytes >= 0 && claimed > bytes / bytesPerFrame)
            return false;
    }
    return true;
}

ImpulseResponseRead ReadFrom(std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 bytes,
                             juce::AudioBuffer<float>& response, int& rate, double cutSeconds)
{
    if (reader == nullptr)
        return ImpulseResponseRead::notOpened;
    if (!Plausible(*reader, bytes, cutSeconds))
        return ImpulseResponseRead::refused;
    try
    {
        juce::int64 length = reader->lengthInSamples;
        if (cutSeconds > 0.0)
            length = juce::jmin(length, juce::int64(std::lround(cutSeconds * reader->sampleRate)));
        juce::AudioBuffer<float> read(int(reader->numChannels), int(length));
        read.clear();
        if (!reader->read(&read, 0, read.getNumSamples(), 0, true, true))
            return ImpulseResponseRead::refused;
        for (int ch = 0; ch < read.getNumChannels(); ++ch)
        {
            // Decoders of damaged files may yield non-finite values; they must not reach a convolver.
            float* s = read.getWritePointer(ch);
            for (int i = 0; i < read.getNumSamples(); ++i)
                if (!std::isfinite(s[i]))
                    s[i] = 0.0f;
        }
        response = std::move(read);
        rate = int(std::lround(reader->sampleRate));
        return ImpulseResponseRead::read;
    }
    catch (const std::bad_alloc&)
    {
        return ImpulseResponseRead::refused;
    }
}

}

ImpulseResponseRead ReadImpulseResponse(const juce::File& file, juce::AudioBuffer<float>& response, int& rate,
                                        double cutSeconds)
{
    if (!file.existsAsFile())
        return ImpulseResponseRead::notOpened;
    juce::AudioFormatManager manager;
    RegisterAudioFormats(manager);
    return ReadFrom(std::unique_ptr<juce::AudioFormatReader>(manager.createReaderFor(file)), file.getSize(), response,
                    rate, cutSeconds);
}

ImpulseResponseRead ReadImpulseResponse(const void* data, size_t size, juce::AudioBuffer<float>& response, int& rate,
                                        double cutSeconds)
{
    juce::AudioFormatManager manager;
    RegisterAudioFormats(manager);
    auto stream = std::make_unique<juce::MemoryInputStream>(data, size, false);
    return ReadFrom(std::unique_ptr<juce::AudioFormatReader>(manager.createReaderFor(std::move(stream))),
                    juce::int64(size), response, rate, cutSeconds);
}

bool ReadImpulseResponseFile(const juce::File& file, juce::AudioBuffer<float>& response, int& rate)
{
    return ReadImpulseResponse(file, response, rate, 0.0) == ImpulseResponseRead::read;
}

bool ReadImpulseResponseData(const void* data, size_t size, juce::AudioBuffer<float>& response, int& rate)
{
    return ReadImpulseResponse(data, size, response, rate, 0.0) == ImpulseResponseRead::read;
}
