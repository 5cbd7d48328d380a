// Decoding a 3-minute stereo MP3 (44.1 kHz, 192 kbit/s, made by lame as the benchmark starts)
// from memory through the program's format list: opening (which scans every frame) and reading
// it whole in blocks of 4096 samples. "rt_percent" is the share of one core that decoding at
// playback speed takes.
#include "RealTimeFraction.h"
#include "modules/framework/AudioFormatList.h"
#include "support/LameEncode.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace
{
constexpr double kRate = 44100.0, kSeconds = 180.0;

const juce::MemoryBlock& ThreeMinuteFile()
{
    static const juce::MemoryBlock mp3 = [] {
        auto source = SineSource(2, kRate, int(kRate * kSeconds));
        juce::Random noise(1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.addSample(c, i, 0.05f * (noise.nextFloat() - 0.5f)); // a broadband part to code
        return EncodeWithLame(source, kRate, "-b 192");
    }();
    return mp3;
}

std::unique_ptr<juce::AudioFormatReader> Open(juce::AudioFormatManager& formats, const juce::MemoryBlock& mp3)
{
    return std::unique_ptr<juce::AudioFormatReader>(
        formats.createReaderFor(std::make_unique<juce::MemoryInputStream>(mp3, false)));
}

void BM_Mp3DecodeThreeMinutesStereo(benchmark::State& state)
{
    const juce::MemoryBlock& mp3 = ThreeMinuteFile();
    if (mp3.getSize() == 0)
    {
        state.SkipWithError("lame made no file");
        return;
    }
    juce::AudioFormatManager formats;
    RegisterAudioFormats(formats);
    juce::AudioBuffer<float> block(2, 4096);
    juce::int64 decoded = 0;
    MeasureRealTimeShare(state, kSeconds, [&] {
        auto reader = Open(formats, mp3);
        decoded = 0;
        for (juce::int64 at = 0; reader != nullptr && at < reader->lengthInSamples; at += block.getNumSamples())
            if (reader->read(&block, 0, block.getNumSamples(), at, true, true))
                decoded += std::min<juce::int64>(block.getNumSamples(), reader->lengthInSamples - at);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    });
    state.counters["decoded_seconds"] = double(decoded) / kRate;
}
BENCHMARK(BM_Mp3DecodeThreeMinutesStereo)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening alone: the frame scan that gives the length.
void BM_Mp3OpenThreeMinutesStereo(benchmark::State& state)
{
    const juce::MemoryBlock& mp3 = ThreeMinuteFile();
    juce::AudioFormatManager formats;
    RegisterAudioFormats(formats);
    for (auto _ : state)
    {
        auto reader = Open(formats, mp3);
        benchmark::DoNotOptimize(reader.get());
    }
}
BENCHMARK(BM_Mp3OpenThreeMinutesStereo)->Unit(benchmark::kMillisecond);
} // namespace
