#pragma once
// An audio file image rendered in memory with one of JUCE's formats: sample(channel, index) gives
// each sample. Empty when the format cannot write that layout.
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

template <typename SampleAt>
juce::MemoryBlock RenderAudioFileImage(juce::AudioFormat& format, double rate, int channels, int bits, int length,
                                       SampleAt sample)
{
    juce::MemoryBlock image;
    auto* stream = new juce::MemoryOutputStream(image, false);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream, rate, unsigned(channels), bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    juce::AudioBuffer<float> buffer(channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample(ch, i, sample(ch, i));
    writer->writeFromAudioSampleBuffer(buffer, 0, length);
    writer.reset(); // flushes the header and data into the image
    return image;
}
