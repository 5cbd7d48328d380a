// Cost of one 128-sample frame through the processor with an empty rack, as a share of the
// frame's real-time duration at 44100 Hz.
#include "app/St2AudioProcessor.h"
#include "bench/RealTimeFraction.h"

#include <benchmark/benchmark.h>

static void ProcessorFrame(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    St2AudioProcessor processor;
    processor.prepareToPlay(44100, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    juce::Random random(1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
    MeasureRealTimeShare(state, 128.0 / 44100.0, [&] {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    });
    processor.releaseResources();
}
BENCHMARK(ProcessorFrame);
