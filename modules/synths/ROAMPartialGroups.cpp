// The vector helpers (and the header's hash) are inlined into the kernels, so no vector crosses a
// call whose convention would differ between the builds.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "modules/synths/ROAMPartialGroups.h"

#include <cstring>

// The kernels are written in eight-lane vectors (the compiler's vector extensions, no instruction
// set named), one group's lanes in a vector. Each kernel keeps two groups' chains of dependent
// operations in flight for the processor to overlap; every lane still does the same operations in
// the same order. On x86-64 Linux they are also compiled for AVX2 and AVX-512 and the loader picks
// the build the processor runs: every lane operation is one IEEE single-precision operation either way (no
// contraction into fused multiply-adds, see the build's -ffp-contract=off), so both builds give
// the same bits.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define ROAM_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define ROAM_KERNEL
#endif
#define ROAM_INLINE inline __attribute__((always_inline))
// The eight-lane helpers are always inlined into the kernels, so no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace roam_partials
{
namespace
{
using Floats = float __attribute__((vector_size(32)));
using Wholes = int32_t __attribute__((vector_size(32)));
using Words = uint32_t __attribute__((vector_size(32)));
static_assert(sizeof(Floats) == sizeof(float[2][kLanes]));

constexpr float kLnFrequencyWobble = 0.039220676f; // ln(1.04)

ROAM_INLINE Floats Load(const float (&lanes)[2][kLanes])
{
    Floats v;
    std::memcpy(&v, lanes, sizeof(v));
    return v;
}
ROAM_INLINE void Store(float (&lanes)[2][kLanes], Floats v)
{
    std::memcpy(lanes, &v, sizeof(v));
}

// e^x of eight lanes in single precision, to about one unit in the last place: 2^n by the
// exponent bits times a polynomial of the rest. For |x| below 87, as the noise keeps it here.
ROAM_INLINE Floats ExpLanes(Floats x)
{
    const Floats t = x * 1.44269504f + 0.5f;
    Wholes n = __builtin_convertvector(t, Wholes);
    n += __builtin_convertvector(n, Floats) > t; // a comparison is -1 where true: the floor of t
    const Floats whole = __builtin_convertvector(n, Floats);
    const Floats r = x - whole * 0.693359375f + whole * 2.12194440e-4f;
    Floats p = r * 1.9875691500e-4f + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const Floats y = p * r * r + r + 1.0f;
    return y * (Floats)((n + 127) << 23); // the bits of 2^n
}

// The hash of eight numbers as uniform numbers h / 2^31 - 1. The unsigned value converts as its
// two exact 16-bit halves and one rounding of their sum: the same float as converting it whole.
ROAM_INLINE Floats Uniform(Words m)
{
    m = HashOf(m);
    const Floats high = __builtin_convertvector((Wholes)(m >> 16), Floats);
    const Floats low = __builtin_convertvector((Wholes)(m & 0xffffu), Floats);
    return (high * 65536.0f + low) * 4.656612873077393e-10f - 1.0f;
}

// One lane set's noise: the sum of the numbers at offset, + 4, + 8 and + 12, halved.
ROAM_INLINE Floats Noise(Words offset)
{
    Floats sum = Uniform(offset) + Uniform(offset + 4u);
    sum += Uniform(offset + 8u);
    sum += Uniform(offset + 12u);
    return 0.5f * sum;
}
}

ROAM_KERNEL void StartStep(Group* groups, int count)
{
    for (int gi = 0; gi < count; ++gi)
    {
        Group& group = groups[gi];
        Store(group.start, Load(group.target));
        Store(group.target, Floats {});
    }
}

namespace
{
// A group's two noises, as the walks take them.
struct GroupNoise
{
    Floats frequency, level;
};
// Left takes noise 1, right noise 0 for the frequency walk; left 2, right 3 for the level's.
ROAM_INLINE GroupNoise NoiseOfGroup(uint32_t first)
{
    const Words frequencyNumbers = { 17, 18, 19, 20, 1, 2, 3, 4 };
    const Words levelNumbers = { 33, 34, 35, 36, 49, 50, 51, 52 };
    return { Noise(frequencyNumbers + first), Noise(levelNumbers + first) };
}
}

ROAM_KERNEL void UpdateGroups(Group* groups, int count, uint32_t counter)
{
    // The next group's noise (long but independent) is made before this group's walks and
    // exponentials (short but each waiting on the last).
    GroupNoise noise = count > 0 ? NoiseOfGroup(counter) : GroupNoise {};
    for (int gi = 0; gi < count; ++gi)
    {
        const GroupNoise next = gi + 1 < count ? NoiseOfGroup(counter + 64u * uint32_t(gi + 1)) : GroupNoise {};
        Group& group = groups[gi];
        const Floats frequencyNoise = noise.frequency * group.bComplement + Load(group.frequencyNoise) * group.b;
        const Floats levelNoise = noise.level * Load(group.gComplement) + Load(group.levelNoise) * Load(group.g);
        Store(group.frequencyNoise, frequencyNoise);
        Store(group.levelNoise, levelNoise);
        const Floats smoothed = Load(group.cComplement) * Load(group.level) + Load(group.smoothed) * Load(group.c);
        Store(group.smoothed, smoothed);
        Store(group.increment, Load(group.frequency) * ExpLanes(kLnFrequencyWobble * frequencyNoise));
        Store(group.target, ExpLanes(Load(group.wobble) * levelNoise) * smoothed);
        noise = next;
    }
}

namespace
{
// Two groups side by side in one sixteen-lane vector (the first group's lanes first), for the
// processors whose vectors hold sixteen floats; elsewhere the compiler splits it.
using PairFloats = float __attribute__((vector_size(64)));
using PairWholes = int32_t __attribute__((vector_size(64)));

ROAM_INLINE PairFloats Join(Floats first, Floats second)
{
    return __builtin_shufflevector(first, second, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
ROAM_INLINE Floats FirstOf(PairFloats v)
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
}
ROAM_INLINE Floats SecondOf(PairFloats v)
{
    return __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
}

// Oscillators through a step, a group's or a pair's lanes: each lane's level ramps from its
// start toward its target, its phase grows by its increment.
template <typename Lanes, typename WholeLanes>
struct Oscillators
{
    Lanes phase, increment, start, slope;

    ROAM_INLINE Oscillators(Lanes phase_, Lanes increment_, Lanes start_, Lanes target)
        : phase(phase_), increment(increment_), start(start_), slope((target - start_) * (1.0f / kStep))
    {
    }
    // Sample j: the level times sin(2 pi phase), as a polynomial in z = phase - 0.5.
    ROAM_INLINE Lanes Next(int j)
    {
        const Lanes z = phase - 0.5f, z2 = z * z;
        const Lanes s = z * (-6.2831616f + z2 * (41.33688f + z2 * (-81.448692f + z2 * (74.915741f - 33.561005f * z2))));
        phase += increment;
        phase -= __builtin_convertvector(__builtin_convertvector(phase, WholeLanes), Lanes); // phases stay positive: the fraction
        return (start + slope * float(j)) * s;
    }
};
using GroupOscillators = Oscillators<Floats, Wholes>;
using PairOscillators = Oscillators<PairFloats, PairWholes>;

ROAM_INLINE GroupOscillators OscillatorsOf(const Group& group)
{
    return { Load(group.phase), Load(group.increment), Load(group.start), Load(group.target) };
}
ROAM_INLINE PairOscillators OscillatorsOf(const Group& first, const Group& second)
{
    return { Join(Load(first.phase), Load(second.phase)), Join(Load(first.increment), Load(second.increment)),
             Join(Load(first.start), Load(second.start)), Join(Load(first.target), Load(second.target)) };
}
}

ROAM_KERNEL void SynthesiseStep(Group* groups, int count, float* left, float* right)
{
    Floats sums[kStep] = {};
    // Two groups at a time, their phase recurrences side by side; each sample still adds the
    // groups in order.
    int gi = 0;
    for (; gi + 1 < count; gi += 2)
    {
        PairOscillators pair = OscillatorsOf(groups[gi], groups[gi + 1]);
#pragma GCC unroll 16
        for (int j = 0; j < kStep; ++j)
        {
            const PairFloats both = pair.Next(j);
            sums[j] += FirstOf(both);
            sums[j] += SecondOf(both);
        }
        Store(groups[gi].phase, FirstOf(pair.phase));
        Store(groups[gi + 1].phase, SecondOf(pair.phase));
    }
    if (gi < count)
    {
        GroupOscillators last = OscillatorsOf(groups[gi]);
#pragma GCC unroll 16
        for (int j = 0; j < kStep; ++j)
            sums[j] += last.Next(j);
        Store(groups[gi].phase, last.phase);
    }
    for (int j = 0; j < kStep; ++j)
    {
        left[j] = (sums[j][0] + sums[j][1]) + (sums[j][2] + sums[j][3]);
        right[j] = (sums[j][4] + sums[j][5]) + (sums[j][6] + sums[j][7]);
    }
}
}
