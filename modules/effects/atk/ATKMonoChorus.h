#pragma once
// One chorus voice: white noise through the lowpass and an offset-volume stage sets, sample by
// sample, the delay of a fractional line that carries the channel. Voices built alike differ only
// by how many noise values their rate call discards (trunc(100 √index)).

#include "dsp/FractionalDelayLine.h"
#include "dsp/OffsetVolume.h"
#include "dsp/WhiteNoise.h"
#include "modules/effects/atk/ATKMonoUnit.h"
#include "modules/effects/atk/MyLowpassFilter.h"

#include <memory>

class ATKMonoChorus : public ATKMonoUnit
{
public:
    explicit ATKMonoChorus(int index);

    void SetSampleRate(int rate) override;
    void Process(const float* in, float* out, int n) noexcept override;

    // The centre delay V in samples: the delay runs over V·(1 + s), s in ±0.99.
    void SetCentre(float samples) noexcept { depth.volume = depth.offset = samples; }
    void SetCutoff(float hz) noexcept { lowpass.SetCutoff(hz); }
    float GetCentre() const noexcept { return depth.offset; }
    float GetCutoff() const noexcept { return lowpass.GetCutoff(); }
    int GetIndex() const noexcept { return index; }
    // The delays in samples of the last block processed (a test seam).
    const float* GetLastDelays() const noexcept { return delays; }

private:
    int index;
    int rate = 0;
    WhiteNoise noise;
    MyLowpassFilter lowpass;
    OffsetVolume depth { 10.0f, 20.0f };
    std::unique_ptr<FractionalDelayLine> line;
    float delays[256] = {};
};
