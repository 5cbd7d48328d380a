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
constexpr double logOf1_04 = 0.03922071315328133; // ln 1.04
constexpr double logOf1_2 = 0.1823215567939546;   // ln 1.2

double Step(RawVoiceBank::Filter& f, double input) noexcept
{
    f.state = f.gain * input + f.pole * f.state;
    return f.state;
}

double Advance(double phase, float frequency, int n) noexcept
{
    phase += double(frequency) * n;
    if (phase > 1.0) // reduced by whole cycles until at most 1
        phase -= std::ceil(phase - 1.0);
    return phase;
}

// A voice's two lanes side by side, A then B.
typedef double Lanes __attribute__((vector_size(16)));
typedef float FloatLanes __attribute__((vector_size(8)));

// Adds the sines of one to four voices, A to the left lane and B to the right, over n samples,
// each from its previous level to its current one: geometric when all four ends of a voice are
// audible, in straight lines otherwise (the caller groups voices of one kind). The sines come from the recurrence
// s(j + 1) = 2 cos(2π f) s(j) - s(j - 1), started afresh from the phases in every block, so its
// rounding (about 1e-12 in double over 256 samples) never builds up: a few sines per voice and
// block instead of one per sample. Each sample is added to the block voice after voice, as one
// voice at a time would.
template <int Voices>
void AddVoices(StereoBlock& block, int n, RawVoiceBank::Voice* const* voices, bool geometric) noexcept
{
    Lanes s[Voices], previous[Voices], twiceCos[Voices], from[Voices], to[Voices];
    for (int i = 0; i < Voices; ++i)
    {
        const RawVoiceBank::Voice& v = *voices[i];
        // sin(start - step) = sin(start) cos(step) - cos(start) sin(step): two sine-cosine pairs
        // a lane.
        double sinStart[2], cosStart[2], sinStep[2], cosStep[2];
        const double phases[2] = { v.phaseA, v.phaseB }, frequencies[2] = { v.frequencyA, v.frequencyB };
        for (int lane = 0; lane < 2; ++lane)
        {
            ::sincos(twoPi * phases[lane], &sinStart[lane], &cosStart[lane]);
            ::sincos(twoPi * frequencies[lane], &sinStep[lane], &cosStep[lane]);
        }
        twiceCos[i] = Lanes { 2.0 * cosStep[0], 2.0 * cosStep[1] };
        s[i] = Lanes { sinStart[0], sinStart[1] };
        previous[i] = Lanes { sinStart[0] * cosStep[0] - cosStart[0] * sinStep[0],
                              sinStart[1] * cosStep[1] - cosStart[1] * sinStep[1] };
        from[i] = Lanes { double(v.previousLevelA), double(v.previousLevelB) };
        to[i] = Lanes { double(v.levelA), double(v.levelB) };
    }
    Lanes amp[Voices], factor[Voices], slope[Voices];
    for (int i = 0; i < Voices; ++i)
    {
        amp[i] = from[i];
        factor[i] = geometric ? Lanes { std::pow(to[i][0] / from[i][0], 1.0 / n),
                                        std::pow(to[i][1] / from[i][1], 1.0 / n) }
                              : Lanes { 1.0, 1.0 };
        slope[i] = (to[i] - from[i]) / double(n);
    }
    for (int j = 0; j < n; ++j)
    {
        for (int i = 0; i < Voices; ++i)
        {
            const Lanes a = geometric ? amp[i] : from[i] + slope[i] * double(j);
            const FloatLanes x = __builtin_convertvector(a * s[i], FloatLanes);
            block.left[j] += x[0];
            block.right[j] += x[1];
            const Lanes next = twiceCos[i] * s[i] - previous[i];
            previous[i] = s[i];
            s[i] = next;
            amp[i] *= factor[i];
        }
    }
    for (int i = 0; i < Voices; ++i)
    {
        voices[i]->phaseA = Advance(voices[i]->phaseA, voices[i]->frequencyA, n);
        voices[i]->phaseB = Advance(voices[i]->phaseB, voices[i]->frequencyB, n);
    }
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

    // 1.04^w and 1.2^w as exponentials, cheaper than pow.
    v.frequencyA = float(ratio * std::exp(logOf1_04 * v.wobbleOut[1]));
    v.frequencyB = float(ratio * std::exp(logOf1_04 * v.wobbleOut[0]));
    const double spread = std::sqrt(double(index));
    v.levelA = float(std::exp(logOf1_2 * (v.wobbleOut[2] * spread)) * Step(v.smoother[0], level));
    v.levelB = float(std::exp(logOf1_2 * (v.wobbleOut[3] * spread)) * Step(v.smoother[1], level));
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

    // Up to four sounding voices in a row of the same kind go together, so that their sines'
    // recurrences run side by side.
    Voice* run[4] = {};
    int runLength = 0;
    bool runGeometric = false;
    auto flush = [&] {
        switch (runLength)
        {
            case 1: AddVoices<1>(block, n, run, runGeometric); break;
            case 2: AddVoices<2>(block, n, run, runGeometric); break;
            case 3: AddVoices<3>(block, n, run, runGeometric); break;
            case 4: AddVoices<4>(block, n, run, runGeometric); break;
            default: break;
        }
        runLength = 0;
    };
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
        if (runLength > 0 && (runGeometric != geometric || runLength == 4))
            flush();
        run[runLength++] = &v;
        runGeometric = geometric;
    }
    flush();
}
