#pragma once
// How both ladder filter modules lay their output over a signal buffer: a mono lane is filtered in
// place; a stereo buffer's left lane is filtered into both lanes (its right input is dropped);
// every other kind passes unchanged. Counts are limited to the payload; a sample that is no
// number enters as 0, since it would stay in the filter's states for good.

#include "engine/SignalBuffer.h"

#include <algorithm>
#include <cmath>

template <typename Filter>
void FilterLadderLanes(SignalBuffer& audio, Filter&& filter)
{
    auto in = [](float x) { return std::isfinite(x) ? x : 0.0f; };
    if (audio.kind == Mono)
    {
        MonoBlock* m = audio.AsMono();
        const int n = std::clamp(int(m->count), 0, kMaxSignalSamples);
        for (int i = 0; i < n; ++i)
            m->samples[i] = filter(in(m->samples[i]));
    }
    else if (audio.kind == Stereo)
    {
        StereoBlock* s = audio.AsStereo();
        const int n = std::clamp(int(s->count), 0, kMaxSignalSamples);
        for (int i = 0; i < n; ++i)
            s->left[i] = s->right[i] = filter(in(s->left[i]));
    }
}
