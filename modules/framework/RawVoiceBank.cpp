#include "modules/framework/RawVoiceBank.h"

#include <cmath>
#include <cstring>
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

// Inlined into the block's render, so that they are compiled for its instruction sets too.
#define ALWAYS_INLINE inline __attribute__((always_inline))

// Four consecutive samples of one lane (one register with AVX2, two without), and four as floats.
typedef double Quad __attribute__((vector_size(32)));
typedef float FloatQuad __attribute__((vector_size(16)));

// One lane of a voice over a block, four samples at a time: y holds samples j..j+3 and older
// samples j-4..j-1, and y(j + 4) = twiceCos · y(j) - square · y(j - 4), the recurrence of a sine
// (four samples a step) whose amplitude falls or rises geometrically, started afresh from the
// lane's phase in every block, so that its rounding (about 1e-15 over 256 samples) never builds
// up. A straight-line amplitude multiplies a plain sine instead.
struct LaneSines
{
    Quad y = {}, older = {};
    double twiceCos = 0.0, square = 1.0;
    double from = 0.0, slope = 0.0; // the straight line's

    ALWAYS_INLINE void Start(double phase, double frequency, double levelFrom, double levelTo, int n, bool geometric) noexcept
    {
        // sin and cos of the start and the step, then the samples -4..3 by rotating the start.
        double sinStart, cosStart, sinStep, cosStep;
        ::sincos(twoPi * phase, &sinStart, &cosStart);
        ::sincos(twoPi * frequency, &sinStep, &cosStep);
        double sines[8];
        double s = sinStart, c = cosStart;
        for (int k = 0; k < 4; ++k)
        {
            sines[4 + k] = s;
            const double next = s * cosStep + c * sinStep;
            c = c * cosStep - s * sinStep;
            s = next;
        }
        s = sinStart, c = cosStart;
        for (int k = -1; k >= -4; --k)
        {
            const double previous = s * cosStep - c * sinStep;
            c = c * cosStep + s * sinStep;
            s = previous;
            sines[4 + k] = s;
        }
        const double cos2 = cosStep * cosStep - sinStep * sinStep, sin2 = 2.0 * sinStep * cosStep;
        const double cos4 = cos2 * cos2 - sin2 * sin2;
        if (geometric)
        {
            const double factor = std::pow(levelTo / levelFrom, 1.0 / n);
            double amplitudes[8];
            amplitudes[4] = levelFrom;
            for (int k = 5; k < 8; ++k)
                amplitudes[k] = amplitudes[k - 1] * factor;
            for (int k = 3; k >= 0; --k)
                amplitudes[k] = amplitudes[k + 1] / factor;
            for (int k = 0; k < 8; ++k)
                sines[k] *= amplitudes[k];
            const double fourth = (factor * factor) * (factor * factor);
            twiceCos = 2.0 * fourth * cos4;
            square = fourth * fourth;
        }
        else
        {
            twiceCos = 2.0 * cos4;
            square = 1.0;
            from = levelFrom;
            slope = (levelTo - levelFrom) / double(n);
        }
        older = Quad { sines[0], sines[1], sines[2], sines[3] };
        y = Quad { sines[4], sines[5], sines[6], sines[7] };
    }
    // The samples j..j+3 as floats, and a step on.
    template <bool Geometric>
    ALWAYS_INLINE FloatQuad Next(int j) noexcept
    {
        Quad samples = y;
        if (!Geometric)
        {
            const double at = double(j);
            samples *= Quad { from + slope * at, from + slope * (at + 1.0), from + slope * (at + 2.0),
                              from + slope * (at + 3.0) };
        }
        const Quad next = twiceCos * y - square * older;
        older = y;
        y = next;
        return __builtin_convertvector(samples, FloatQuad);
    }
};

// Adds a voice's sines, A to the left lane and B to the right, over n samples, from its previous
// levels to its current ones: geometric when all four ends are audible, in straight lines
// otherwise. Voices are added one after another, so every sample sums them in the bank's order.
template <bool Geometric>
ALWAYS_INLINE void AddVoice(StereoBlock& block, int n, RawVoiceBank::Voice& v) noexcept
{
    LaneSines a, b;
    a.Start(v.phaseA, v.frequencyA, v.previousLevelA, v.levelA, n, Geometric);
    b.Start(v.phaseB, v.frequencyB, v.previousLevelB, v.levelB, n, Geometric);
    const int whole = n & ~3;
    for (int j = 0; j < whole; j += 4)
    {
        FloatQuad left, right;
        std::memcpy(&left, block.left + j, sizeof left);
        std::memcpy(&right, block.right + j, sizeof right);
        left += a.template Next<Geometric>(j);
        right += b.template Next<Geometric>(j);
        std::memcpy(block.left + j, &left, sizeof left);
        std::memcpy(block.right + j, &right, sizeof right);
    }
    if (whole < n)
    {
        // The last few samples; past the block's end the lanes stay silent.
        const FloatQuad left = a.template Next<Geometric>(whole), right = b.template Next<Geometric>(whole);
        for (int k = 0; k < n - whole; ++k)
        {
            block.left[whole + k] += left[k];
            block.right[whole + k] += right[k];
        }
    }
    v.phaseA = Advance(v.phaseA, v.frequencyA, n);
    v.phaseB = Advance(v.phaseB, v.frequencyB, n);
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

// On x86-64 Linux the voices are also rendered with AVX2, which the loader picks where the processor
// runs it: each lane still does the same IEEE double operations in the same order (no fused
// multiply-adds: the build has -ffp-contract=off), so both give the same bits.
// Not under the sanitizers: the loader runs a clone's resolver before their runtime starts.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define RAW_VOICE_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define RAW_VOICE_KERNEL
#endif

namespace raw_voices
{
RAW_VOICE_KERNEL void RenderVoices(StereoBlock& block, int n, RawVoiceBank::Voice* voices, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        RawVoiceBank::Voice& v = voices[i];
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
        if (geometric)
            AddVoice<true>(block, n, v);
        else
            AddVoice<false>(block, n, v);
    }
}
} // namespace raw_voices

void RawVoiceBank::Render(StereoBlock& block) noexcept
{
    const int n = juce::jlimit(0, kMaxSignalSamples, int(block.count));
    for (int j = 0; j < kMaxSignalSamples; ++j)
        block.left[j] = block.right[j] = 0.0f;
    raw_voices::RenderVoices(block, n, voices, kVoices);
}
