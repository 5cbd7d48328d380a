// The vector helpers (and the header's hash) are inlined into the kernels, so no vector crosses a
// call whose convention would differ between the builds.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "modules/synths/ROAMPartialGroups.h"

#include <cstring>

// The kernels are written in the compiler's vector extensions (no instruction set named): one
// group's lanes in an eight-lane vector, or a pair's in a sixteen-lane one where the processor's
// vectors hold sixteen floats. Each kernel keeps two groups' chains of dependent operations in
// flight for the processor to overlap; every lane still does the same operations in the same
// order. On x86-64 Linux they are built for AVX-512 (in pairs), AVX2 and the base instruction set
// (a group at a time) and the loader picks the build the processor runs: every lane operation is
// one IEEE single-precision operation either way (no contraction into fused multiply-adds, see the
// build's -ffp-contract=off), so every build gives the same bits.
// Not under the sanitizers: the loader runs a clone's resolver before their runtime starts.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define ROAM_BUILDS_FOR_EACH_PROCESSOR 1
#define ROAM_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ROAM_BUILDS_FOR_EACH_PROCESSOR 0
#define ROAM_KERNEL
#endif
#define ROAM_INLINE inline __attribute__((always_inline))

namespace roam_partials
{
namespace
{
using Floats = float __attribute__((vector_size(32)));
using Wholes = int32_t __attribute__((vector_size(32)));
using Words = uint32_t __attribute__((vector_size(32)));
static_assert(sizeof(Floats) == sizeof(float[2][kLanes]));

// Two groups side by side in one sixteen-lane vector (the first group's lanes first), for the
// AVX-512 build.
using PairFloats = float __attribute__((vector_size(64)));
using PairWholes = int32_t __attribute__((vector_size(64)));
using PairWords = uint32_t __attribute__((vector_size(64)));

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

// e^x of each lane in single precision, to about one unit in the last place: 2^n by the
// exponent bits times a polynomial of the rest. For |x| below 87, as the noise keeps it here.
template <typename Lanes, typename WholeLanes>
ROAM_INLINE Lanes ExpLanes(Lanes x)
{
    const Lanes t = x * 1.44269504f + 0.5f;
    WholeLanes n = __builtin_convertvector(t, WholeLanes);
    n += __builtin_convertvector(n, Lanes) > t; // a comparison is -1 where true: the floor of t
    const Lanes whole = __builtin_convertvector(n, Lanes);
    const Lanes r = x - whole * 0.693359375f + whole * 2.12194440e-4f;
    Lanes p = r * 1.9875691500e-4f + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const Lanes y = p * r * r + r + 1.0f;
    return y * (Lanes)((n + 127) << 23); // the bits of 2^n
}

// The hash of each lane's number as a uniform number h / 2^31 - 1. The unsigned value converts
// as its two exact 16-bit halves and one rounding of their sum: the same float as converting it whole.
template <typename Lanes, typename WholeLanes, typename WordLanes>
ROAM_INLINE Lanes Uniform(WordLanes m)
{
    m = HashOf(m);
    const Lanes high = __builtin_convertvector((WholeLanes)(m >> 16), Lanes);
    const Lanes low = __builtin_convertvector((WholeLanes)(m & 0xffffu), Lanes);
    return (high * 65536.0f + low) * 4.656612873077393e-10f - 1.0f;
}

// One lane set's noise: the sum of the numbers at offset, + 4, + 8 and + 12, halved.
template <typename Lanes, typename WholeLanes, typename WordLanes>
ROAM_INLINE Lanes Noise(WordLanes offset)
{
    auto uniform = Uniform<Lanes, WholeLanes, WordLanes>;
    Lanes sum = uniform(offset) + uniform(offset + 4u);
    sum += uniform(offset + 8u);
    sum += uniform(offset + 12u);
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
// A group's or a pair's two noises, as the walks take them.
template <typename Lanes>
struct NoiseOf
{
    Lanes frequency, level;
};
// Left takes noise 1, right noise 0 for the frequency walk; left 2, right 3 for the level's.
ROAM_INLINE NoiseOf<Floats> NoiseOfGroup(uint32_t first)
{
    const Words frequencyNumbers = { 17, 18, 19, 20, 1, 2, 3, 4 };
    const Words levelNumbers = { 33, 34, 35, 36, 49, 50, 51, 52 };
    return { Noise<Floats, Wholes>(frequencyNumbers + first), Noise<Floats, Wholes>(levelNumbers + first) };
}
// The second group's numbers are 64 after the first's.
ROAM_INLINE NoiseOf<PairFloats> NoiseOfPair(uint32_t first)
{
    const PairWords frequencyNumbers = { 17, 18, 19, 20, 1, 2, 3, 4, 81, 82, 83, 84, 65, 66, 67, 68 };
    const PairWords levelNumbers = { 33, 34, 35, 36, 49, 50, 51, 52, 97, 98, 99, 100, 113, 114, 115, 116 };
    return { Noise<PairFloats, PairWholes>(frequencyNumbers + first),
             Noise<PairFloats, PairWholes>(levelNumbers + first) };
}

// A group's fields as eight lanes, and a pair's as sixteen.
struct OneGroup
{
    Group& group;
    ROAM_INLINE Floats operator()(float (Group::*field)[2][kLanes]) const { return Load(group.*field); }
    ROAM_INLINE Floats operator()(float Group::*field) const { return Floats {} + group.*field; }
    ROAM_INLINE void Set(float (Group::*field)[2][kLanes], Floats v) const { Store(group.*field, v); }
};
struct TwoGroups
{
    Group &first, &second;
    ROAM_INLINE PairFloats operator()(float (Group::*field)[2][kLanes]) const
    {
        return Join(Load(first.*field), Load(second.*field));
    }
    ROAM_INLINE PairFloats operator()(float Group::*field) const
    {
        return Join(Floats {} + first.*field, Floats {} + second.*field);
    }
    ROAM_INLINE void Set(float (Group::*field)[2][kLanes], PairFloats v) const
    {
        Store(first.*field, FirstOf(v));
        Store(second.*field, SecondOf(v));
    }
};

// The walks, the smoothed level, the increments and the level targets of a group or a pair.
template <typename Lanes, typename WholeLanes, typename Fields>
ROAM_INLINE void Walk(const NoiseOf<Lanes>& noise, const Fields& in)
{
    const Lanes frequencyNoise = noise.frequency * in(&Group::bComplement) + in(&Group::frequencyNoise) * in(&Group::b);
    const Lanes levelNoise = noise.level * in(&Group::gComplement) + in(&Group::levelNoise) * in(&Group::g);
    in.Set(&Group::frequencyNoise, frequencyNoise);
    in.Set(&Group::levelNoise, levelNoise);
    const Lanes smoothed = in(&Group::cComplement) * in(&Group::level) + in(&Group::smoothed) * in(&Group::c);
    in.Set(&Group::smoothed, smoothed);
    in.Set(&Group::increment, in(&Group::frequency) * ExpLanes<Lanes, WholeLanes>(kLnFrequencyWobble * frequencyNoise));
    in.Set(&Group::target, ExpLanes<Lanes, WholeLanes>(in(&Group::wobble) * levelNoise) * smoothed);
}
}

namespace
{
// The next group's (or pair's) noise, long but independent, is made before this one's walks and
// exponentials, short but each waiting on the last.
template <bool inPairs>
ROAM_INLINE void UpdateGroupsIn(Group* groups, int count, uint32_t counter)
{
    int gi = 0;
    if constexpr (inPairs)
    {
        NoiseOf<PairFloats> noise = count > 1 ? NoiseOfPair(counter) : NoiseOf<PairFloats> {};
        for (; gi + 1 < count; gi += 2)
        {
            const NoiseOf<PairFloats> next
                = gi + 3 < count ? NoiseOfPair(counter + 64u * uint32_t(gi + 2)) : NoiseOf<PairFloats> {};
            Walk<PairFloats, PairWholes>(noise, TwoGroups { groups[gi], groups[gi + 1] });
            noise = next;
        }
        if (gi < count)
            Walk<Floats, Wholes>(NoiseOfGroup(counter + 64u * uint32_t(gi)), OneGroup { groups[gi] });
    }
    else
    {
        NoiseOf<Floats> noise = count > 0 ? NoiseOfGroup(counter) : NoiseOf<Floats> {};
        for (; gi < count; ++gi)
        {
            const NoiseOf<Floats> next
                = gi + 1 < count ? NoiseOfGroup(counter + 64u * uint32_t(gi + 1)) : NoiseOf<Floats> {};
            Walk<Floats, Wholes>(noise, OneGroup { groups[gi] });
            noise = next;
        }
    }
}
}

namespace
{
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

namespace
{
template <bool inPairs>
ROAM_INLINE void SynthesiseStepIn(Group* groups, int count, float* left, float* right)
{
    Floats sums[kStep] = {};
    // Two groups at a time, their phase recurrences side by side; each sample still adds the
    // groups in order.
    int gi = 0;
    for (; gi + 1 < count; gi += 2)
    {
        if constexpr (inPairs)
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
        else
        {
            GroupOscillators first = OscillatorsOf(groups[gi]), second = OscillatorsOf(groups[gi + 1]);
#pragma GCC unroll 16
            for (int j = 0; j < kStep; ++j)
            {
                const Floats a = first.Next(j), b = second.Next(j);
                sums[j] += a;
                sums[j] += b;
            }
            Store(groups[gi].phase, first.phase);
            Store(groups[gi + 1].phase, second.phase);
        }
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

#if ROAM_BUILDS_FOR_EACH_PROCESSOR
__attribute__((target("avx512f"))) void UpdateGroupsBuilt(Group* groups, int count, uint32_t counter)
{
    UpdateGroupsIn<true>(groups, count, counter);
}
__attribute__((target("avx512f"))) void SynthesiseStepBuilt(Group* groups, int count, float* left, float* right)
{
    SynthesiseStepIn<true>(groups, count, left, right);
}
__attribute__((target("avx2"))) void UpdateGroupsBuilt(Group* groups, int count, uint32_t counter)
{
    UpdateGroupsIn<false>(groups, count, counter);
}
__attribute__((target("avx2"))) void SynthesiseStepBuilt(Group* groups, int count, float* left, float* right)
{
    SynthesiseStepIn<false>(groups, count, left, right);
}
#define ROAM_BASE_BUILD __attribute__((target("default")))
#else
#define ROAM_BASE_BUILD
#endif
ROAM_BASE_BUILD void UpdateGroupsBuilt(Group* groups, int count, uint32_t counter)
{
    UpdateGroupsIn<false>(groups, count, counter);
}
ROAM_BASE_BUILD void SynthesiseStepBuilt(Group* groups, int count, float* left, float* right)
{
    SynthesiseStepIn<false>(groups, count, left, right);
}
}

void UpdateGroups(Group* groups, int count, uint32_t counter)
{
    UpdateGroupsBuilt(groups, count, counter);
}

void SynthesiseStep(Group* groups, int count, float* left, float* right)
{
    SynthesiseStepBuilt(groups, count, left, right);
}
}
