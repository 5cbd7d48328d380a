#pragma once
// An effect's audio blocks as a share of real time: each iteration fills the block with
// `fill(audio, t)` (t the running sample count, which `fill` moves on), hands it to
// `process(audio, &frame)` and keeps the result from the optimiser.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/VoderirFrame.h"

template <typename Fill, typename Process>
void MeasureAudioBlocks(benchmark::State& state, int frameSize, double rate, Fill&& fill, Process&& process)
{
    VoderirFrame frame;
    SignalBuffer audio(frameSize);
    long t = 0;
    MeasureRealTimeShare(state, frameSize / rate, [&] {
        fill(audio, t);
        process(audio, &frame);
        benchmark::DoNotOptimize(audio.payload);
    });
    audio.Clear();
}
