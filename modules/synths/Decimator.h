#pragma once
// 4:1 decimation of the pad voice's oversampled signal: each output sample is interpolated at the
// crossing of an output period, with a second-order smoothing of the step between crossings.

#include <algorithm>

class Decimator
{
public:
    explicit Decimator(float ratio = 0.25f) : step(std::clamp(ratio, 0.0f, 1.0f)) {}

    // One oversampled input in, one value out (the output sample is the value at every 1/step-th call).
    float Process(float x)
    {
        phase += step;
        if (phase < 1.0f)
        {
            const float out = pending;
            pending = last;
            previous = x;
            return out;
        }
        phase -= 1.0f;
        const float t = phase / step; // the crossing, in input samples back from x
        const float d = (x - previous) * (1.0f - t) + previous;
        const float c = last;
        const float out = pending + 0.5f * t * t * (d - c);
        pending = d - 0.5f * (1.0f - t) * (1.0f - t) * (d - c);
        last = d;
        previous = x;
        return out;
    }

private:
    float step;
    float phase = 0.0f;
    float previous = 0.0f;
    float last = 0.0f;
    float pending = 0.0f;
};
