#include "modules/framework/RawVoiceBank.h"

#include <cmath>
#include <random>

namespace
{
constexpr double twoPi = 6.283185307179586;
// A one-pole low-pass at 0.06 cycles per step: pole e^(-2π × 0.06), gain 1 - pole.
constexpr double wobbleGain = 0.31407782828597364;
constexpr double wobblePole = 0.6859221717140264;
constexpr float audible = 0.00001f;

double Step(RawVoiceBank::Filter& f, double input) noexcept
{
    f.state = f.gain * input + f.pole * f.state;
    return f.state;
}

// Adds one lane's sine from amplitude `from` to `to` over n samples: geometric when both ends are
// audible, in a straight line otherwise.
void AddLane(float* lane, int n, double& phase, float frequency, float from, float to, bool geometric) noexcept
{
    if (geometric)
    {
        const double factor = std::pow(double(to) / double(from), 1.0 / n);
        double amp = from;
        for (int j = 0; j < n; ++j)
        {
            lane[j] += float(amp * std::sin(twoPi * phase));
            amp *= factor;
            phase += frequency;
        }
    }
    else
    {
        for (int j = 0; j < n; ++j)
        {
            const double amp = from + double(to - from) * j / n;
            lane[j] += float(amp * std::sin(twoPi * phase));
            phase += frequency;
        }
    }
    if (phase > 1.0) // reduced by whole cycles until at most 1
        phase -= std::ceil(phase - 1.0);
}
} // namespace

// Seeded from a device of its own: the shared system generator has no lock, and banks are made on
// loading threads while the editor's thread makes others.
RawVoiceBank::RawVoiceBank()
{
    std::random_device device;
    random.setSeed(int64_t(uint64_t(device()) << 32 | uint64_t(device())));
}

double RawVoiceBank::Noise() noexcept
{
    return random.nextDouble() + random.nextDouble() + random.nextDouble() + random.nextDouble() - 2.0;
}

void RawVoiceBank::Restart() noexcept
{
    for (auto& v : voices)
    {
        v.active = false;
        ++v.restartCount;
        v.previousFrequencyA = v.frequencyA;
        v.previousFrequencyB = v.frequencyB;
        v.previousLevelA = v.levelA;
        v.previousLevelB = v.levelB;
    }
}

RawVoiceBank::SetResult RawVoiceBank::Set(int index, float ratio, float level, float secondLevel, bool flag,
                                          bool restart) noexcept
{
    // Written as "inside the range" so that a NaN ratio is refused too.
    if (! (double(ratio) * 44100.0 >= 40.0 && ratio <= 0.99f))
        return SetResult::ignored;
    if (index > kVoices - 1)
        return SetResult::indexTooHigh;
    if (index < 0)
        return SetResult::ignored;

    Voice& v = voices[index];
    const double e = std::exp(-twoPi * ratio);
    for (int i = 0; i < 4; ++i)
    {
        v.wobble[i].gain = i < 2 ? wobbleGain : 1.0 - e;
        v.wobble[i].pole = i < 2 ? wobblePole : e;
    }
    for (auto& s : v.smoother)
    {
        s.gain = 1.0 - e;
        s.pole = e;
    }
    for (int i = 0; i < 4; ++i)
        v.wobbleOut[i] = float(Step(v.wobble[i], Noise()));

    v.frequencyA = float(ratio * std::pow(1.04, v.wobbleOut[1]));
    v.frequencyB = float(ratio * std::pow(1.04, v.wobbleOut[0]));
    const double spread = std::sqrt(double(index));
    v.levelA = float(std::pow(1.2, v.wobbleOut[2] * spread) * Step(v.smoother[0], level));
    v.levelB = float(std::pow(1.2, v.wobbleOut[3] * spread) * Step(v.smoother[1], level));
    v.active = true;
    v.secondLevel = secondLevel;
    v.flag = flag;

    if (restart)
    {
        v.restartCount = 1;
        for (auto& f : v.wobble)
            f.state = 0.0;
        for (auto& s : v.smoother)
            s.state = 0.0;
        v.wobbleOut[0] = v.wobbleOut[1] = 0.0f;
        v.phaseA = v.phaseB = 0.0;
    }
    return SetResult::done;
}

void RawVoiceBank::Render(StereoBlock& block) noexcept
{
    const int n = juce::jlimit(0, kMaxSignalSamples, int(block.count));
    for (int j = 0; j < kMaxSignalSamples; ++j)
        block.left[j] = block.right[j] = 0.0f;

    for (auto& v : voices)
    {
        if (! v.active)
        {
            v.levelA = v.levelB = 0.0f;
            v.wobbleOut[0] = v.wobbleOut[1] = 0.0f;
        }
        if ((! v.active || v.levelA == 0.0f) && v.previousLevelA == 0.0f)
        {
            v.restartCount = 1;
            continue;
        }
        if (n == 0)
            continue;
        const bool geometric = v.levelA > audible && v.levelB > audible && v.previousLevelA > audible
                               && v.previousLevelB > audible;
        AddLane(block.left, n, v.phaseA, v.frequencyA, v.previousLevelA, v.levelA, geometric);
        AddLane(block.right, n, v.phaseB, v.frequencyB, v.previousLevelB, v.levelB, geometric);
    }
}
