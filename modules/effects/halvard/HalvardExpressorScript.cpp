/*
 * Reshapes the harmonics of up to kNotes notes and the sound that remains beside them. Setters
 * store values atomically and raise a change counter; BeginBlock notices the new count and has
 * Update turn the values into the gains, exponents and thresholds used by the sample code. Between
 * BeginBlock and EndBlock, ProcessEq shapes one note's eight bands and ProcessSample the residual.
 * Coefficients that depend on the sample rate are built in Prepare and handed over as a finished
 * table, so before the first Prepare both functions give silence.
 */
#include "modules/effects/halvard/HalvardExpressorScript.h"

#include "engine/AudioHandOver.h"
#include "modules/effects/halvard/ScriptedEffect.h"
#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
using Script = HalvardExpressorScript;
constexpr int kNotes = Script::kNotes, kHarmonics = Script::kHarmonics;
constexpr double kTwoPi = 6.28318530718, kPi = 3.1415926535;
constexpr double kSplitHz = 80.0, kSplitDamping = 0.3901806513004682;
constexpr double kHighestShareOfRate = 0.49;
constexpr double kBiquadFloor = 1e-8;

const char* const kNames[Script::kNumParameters] = { "Sustain", "Attack", "Dynamics", "Edge", "Plucktone",
                                                      "1", "2", "3", "4", "5", "6", "7", "8", "Subs", "Noisegate" };
// Names, defaults and program columns all follow the parameter indices, so a new parameter has to
// be added at the same position in each of them.
const double kDefaults[Script::kNumParameters] = { 0.5, 0.5, 0.5, 0.0, 1.0, 1, 1, 1, 1, 1, 1, 1, 1, 0.5, 0.5 };

const char* const kProgramNames[Script::kNumPrograms] = {
    "-- Select preset --", "Flat / dry", "Odd dynamic short", "Even compressed long", "Thin compressed long",
    "Fat and edgy", "Odd and edgy", "Oboey", "Clarinety", "fluty bass", "fluty alt", "fluty soprano",
    "dark organ", "medium organ", "bright organ", "rock organ/guitar",
};
// One row fewer than there are names, because program 0 is a heading without values: program 1
// reads row 0, which equals the defaults.
const double kPrograms[Script::kNumPrograms - 1][Script::kNumParameters] = {
    { 0.5, 0.5, 0.5, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5, 0.5 },
    { 0.2, 0.5, 0.3, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0.5, 0.5 },
    { 0.8, 0.5, 0.8, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0.5, 0.5 },
    { 0.9, 0.8, 0.8, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0.5, 0.5 },
    { 0.5, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 0, 0, 0, 0, 0, 0.5, 0.5 },
    { 0.5, 0.5, 0.5, 0.5, 0.5, 1, 0, 1, 0, 1, 0, 0.5, 0, 0.5, 0.5 },
    { 0.8, 1, 0.7, 0, 0.5, 0.5, 1, 1, 0, 0.5, 0.5, 0, 0, 0, 0 },
    { 0.8, 1, 0.7, 0, 0.5, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0 },
    { 0.8, 1, 0.7, 0, 0.5, 1, 0, 0, 0, 0, 0, 0, 0, 0.5, 0 },
    { 0.8, 1, 0.7, 0, 0.5, 0, 1, 0, 0, 0, 0, 0, 0, 0.5, 0 },
    { 0.8, 1, 0.7, 0, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 0.5, 0 },
    { 0.95, 1, 0.8, 0, 0.5, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0 },
    { 0.95, 1, 0.8, 0, 0.5, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0 },
    { 0.95, 1, 0.8, 0, 0.5, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0 },
    { 0.75, 0.9, 0.8, 0.15, 0.5, 1, 0.5, 1, 0.5, 1, 1, 0.5, 0.5, 0, 0 },
};

// The b coefficients are feedback terms and are subtracted in Run. LowPass gives unity gain at DC.
struct Biquad
{
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;

    // Second-order Butterworth low-pass at hz, kept below 0.49 of the rate.
    static Biquad LowPass(double hz, double rate)
    {
        // The cap keeps the tangent's argument below a quarter turn, past which the coefficients
        // would be useless. A cutoff of 12800 Hz at a rate of 22050 becomes 10804.5 Hz.
        const double w = 1.0 / std::tan(std::min(hz, kHighestShareOfRate * rate) * kPi / rate);
        Biquad b;
        b.a0 = 1.0 / (1.0 + std::sqrt(2.0) * w + w * w);
        b.a1 = 2.0 * b.a0;
        b.a2 = b.a0;
        b.b1 = 2.0 * b.a0 * (1.0 - w * w);
        b.b2 = (1.0 - std::sqrt(2.0) * w + w * w) * b.a0;
        return b;
    }
};

struct BiquadState
{
    double s1 = 0.0, s2 = 0.0;

    double Run(const Biquad& c, double x)
    {
        // The zeroed output is also what feeds back into the state, so a fading tail ends in real
        // zeros instead of shrinking into denormal numbers.
        double y = c.a0 * x + s1;
        if (std::abs(y) <= kBiquadFloor)
            y = 0.0;
        s1 = c.a1 * x - c.b1 * y + s2;
        s2 = c.a2 * x - c.b2 * y;
        return y;
    }
};

// A peak that takes a larger input at once and otherwise moves towards it, then a smoothing.
struct Follower
{
    double peak = 0.0, smooth = 0.0;

    double Follow(double x, double decay, double smoothing)
    {
        // With a peak of 1.0, an input of 0.2 and a decay of 0.25 the peak falls to 0.8; an input
        // of 1.5 would set it to 1.5 at once. The smoothing then rounds off that jump.
        peak = x > peak ? x : peak + decay * (x - peak);
        smooth += smoothing * (peak - smooth);
        return smooth;
    }
};

// Turns a corner frequency into the share of the distance covered per sample, between 0 and 1 for
// positive input. 7.5 Hz at 44100 gives about 0.00107.
double OnePole(double hz, double rate)
{
    return kTwoPi * hz / (kTwoPi * hz + rate);
}

double Unit(double v)
{
    return v >= 0.0 ? std::min(v, 1.0) : 0.0; // NaN reads as 0
}

int Rounded(double v)
{
    const double r = std::round(v); // half away from zero
    // NaN fails both comparisons and gives 0, as do values too large for an int.
    return r >= -1e9 && r <= 1e9 ? int(r) : 0;
}

void Copy(char out[32], const char* text)
{
    // Cuts the text at 31 characters and always terminates it.
    std::snprintf(out, 32, "%s", text);
}

// fp: the exponent bits of x scaled about those of 1. Kept inside 32 bits: NaN and the far ends
// of the range must not overflow the conversion.
inline double Power(double x, double e)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    // The upper word holds sign, exponent and the top mantissa bits, so it grows roughly like a
    // logarithm, and scaling it approximates a power. Exponent 1 returns x without its lower 32
    // bits; exponent 0 gives about 0.971 for every x, not 1. Zero with a negative exponent gives a
    // huge finite number, which is why callers cap the result.
    const int32_t high = int32_t(uint32_t(bits >> 32));
    constexpr double kOne = 1072632447.0;
    double top = std::trunc(e * (double(high) - kOne) + kOne);
    top = top > 2147483647.0 ? 2147483647.0 : (top < -2147483648.0 ? -2147483648.0 : top);
    if (top != top)
        top = 0.0;
    const uint64_t out = uint64_t(uint32_t(int32_t(top))) << 32;
    double y;
    std::memcpy(&y, &out, sizeof(y));
    return y;
}
}

// Everything that depends on the rate alone, computed once and then only read. A rate change
// builds a new object instead of altering one the audio step may be using.
struct HalvardExpressorScript::Tables
{
    double rate = 44100.0;
    double alpha[kNotes] = {}, beta[kNotes] = {};
    double alphaH[kNotes][kHarmonics] = {}, betaH[kNotes][kHarmonics] = {};
    Biquad noteLowPass[kNotes];
    double splitA1 = 0.0, splitA2 = 0.0, splitA3 = 0.0;
    double f7_5 = 0.0, f75 = 0.0, f100 = 0.0, f40 = 0.0, f10 = 0.0, f80 = 0.0;

    explicit Tables(double r) : rate(r)
    {
        for (int n = 0; n < kNotes; ++n)
        {
            const double f = PitchToHz(n);
            alpha[n] = OnePole(0.5 * f, rate);
            beta[n] = OnePole(4.0 * f, rate);
            for (int h = 0; h < kHarmonics; ++h)
            {
                // Followers get faster with the harmonic's frequency. For the third harmonic (h =
                // 2) of a 110 Hz note the peak decays at 165 Hz and the smoothing runs at 1320 Hz.
                alphaH[n][h] = OnePole(0.5 * (h + 1) * f, rate);
                betaH[n][h] = OnePole(4.0 * (h + 1) * f, rate);
            }
            noteLowPass[n] = Biquad::LowPass(12.0 * f, rate);
        }
        // Coefficients of the two-integrator filter that ProcessSample uses to divide the residual
        // at 80 Hz.
        const double g = std::tan(kPi * kSplitHz / rate);
        splitA1 = 1.0 / ((kSplitDamping + g) * g + 1.0);
        splitA2 = splitA1 * g;
        splitA3 = splitA2 * g;
        f7_5 = OnePole(7.5, rate);
        f75 = OnePole(75.0, rate);
        f100 = OnePole(100.0, rate);
        f40 = OnePole(40.0, rate);
        f10 = OnePole(10.0, rate);
        f80 = OnePole(80.0, rate);
    }
};

struct HalvardExpressorScript::TableSlot
{
    AudioHandOver<const Tables> slot;
};

struct HalvardExpressorScript::State
{
    struct Note
    {
        // The ramp starts at 0 and only phase 1 raises it, so a note that never had its first
        // sample stays silent. The reference is the largest harmonic sum since that sample, and
        // the scale is 1.1 divided by it.
        double ramp = 0.0, reference = 0.0, scale = 0.0;
        Follower sum;
        Follower harmonic[kHarmonics];
        BiquadState lowPass;
    };
    Note notes[kNotes];
    double ic1 = 0.0, ic2 = 0.0;
    Follower subLevel, subGateLevel, subGate, upperLevel, upperGate;
    BiquadState pluckA, pluckB;
    Biquad pluck;
};

HalvardExpressorScript::HalvardExpressorScript() : tables(new TableSlot), state(new State)
{
    for (int i = 0; i < kNumParameters; ++i)
        values[i].store(kDefaults[i]);
}

HalvardExpressorScript::~HalvardExpressorScript() = default;

double HalvardExpressorScript::FastPower(double x, double e)
{
    return Power(x, e);
}

void HalvardExpressorScript::Construct()
{
    for (int i = 0; i < kNumParameters; ++i)
        values[i].store(kDefaults[i]);
    outputScale.store(0.5);
    // Raised after the stores: an update that ran halfway through them is followed by another that
    // sees all the new values. The setters keep the same order.
    changes.fetch_add(1);
}

// Keeps the three pointers, and Update later reads the release time through its own, so the
// targets must outlive their use here. A rate of 0 or less falls back to 44100.
void HalvardExpressorScript::Prepare(int, int rate, int harmonics, int* attackMs, int* releaseMs, double* bandwidth)
{
    harmonicCount = harmonics;
    attackTarget = attackMs;
    releaseTarget = releaseMs;
    bandwidthTarget = bandwidth;
    if (attackMs != nullptr)
        *attackMs = 30;
    if (releaseMs != nullptr)
        *releaseMs = kVoiceReleaseMs;
    // The old tables go once no audio step can see them, never on the audio thread.
    tables->slot.Publish(std::make_shared<const Tables>(rate > 0 ? rate : 44100));
    resetSplit.store(true);
    // The update step that follows sets the voice attack.
    if (attackMs != nullptr)
        *attackMs = kVoiceAttackMs;
    prepared.store(true);
    changes.fetch_add(1);
}

// Limits the value to 0..1 but does not raise the change counter, so a program can store all its
// values and cause a single update. Callers have to raise it themselves.
void HalvardExpressorScript::ChangeValue(int index, double value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    values[index].store(Unit(value));
}

void HalvardExpressorScript::SetParameterValue(int index, double value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    ChangeValue(index, value);
    changes.fetch_add(1);
}

double HalvardExpressorScript::GetParameterValue(int index) const
{
    return index >= 0 && index < kNumParameters ? values[index].load() : 0.0;
}

const char* HalvardExpressorScript::GetParameterName(int index)
{
    return index >= 0 && index < kNumParameters ? kNames[index] : nullptr;
}

void HalvardExpressorScript::GetParameterText(int index, char prefix[32], int* number, char suffix[32]) const
{
    const double v = GetParameterValue(index);
    int n = 0;
    const char* text = "";
    switch (index)
    {
        case kSustain:
            // 0.25 reads as "50% shorter" and 0.75 as "50% longer"; the middle gives 0.
            n = Rounded(std::abs(200.0 * v - 100.0));
            text = v < 0.5 ? "% shorter" : "% longer";
            break;
        case kAttack:
            n = v > 0.5 ? Rounded(100.0 * v) : Rounded(100.0 * (1.0 - v));
            text = v > 0.5 ? "% sustain" : "% pluck";
            break;
        case kDynamics:
            n = Rounded(std::abs(200.0 * v - 100.0));
            text = v < 0.5 ? "% expand" : "% compress";
            break;
        case kPlucktone:
            // Eight octaves from 50 Hz: 0.5 reads as 800 Hz and 1.0 as 12800 Hz. Update uses the
            // same formula for the cutoff, so the two must change together.
            n = Rounded(50.0 * std::pow(2.0, 8.0 * v));
            text = "Hz";
            break;
        case kSubs:
            // Runs from -90 to +10 dB, with 0.5 at -40 dB; Update derives the gain from the same
            // mapping.
            n = Rounded(100.0 * v - 90.0);
            text = " dB";
            break;
        case kNoisegate:
            n = Rounded(-100.0 * (1.0 - v));
            text = "dB";
            break;
        default:
            // Covers the edge and the eight harmonic gains; the pluck tone lies inside this range
            // but has its own case above.
            if (index >= kEdge && index < kSubs)
            {
                n = Rounded(100.0 * v);
                text = "%";
            }
            break;
    }
    if (prefix != nullptr)
        Copy(prefix, "");
    if (number != nullptr)
        *number = n;
    if (suffix != nullptr)
        Copy(suffix, text);
}

const char* HalvardExpressorScript::GetProgramName(int index)
{
    return index >= 0 && index < kNumPrograms ? kProgramNames[index] : nullptr;
}

void HalvardExpressorScript::SetCurrentProgram(int index)
{
    // Program 0 is the heading of the list, and choosing it leaves the values alone.
    if (index <= 0 || index >= kNumPrograms)
        return;
    for (int i = 0; i < kNumParameters; ++i)
        ChangeValue(i, kPrograms[index - 1][i]);
    outputScale.store(0.5);
    changes.fetch_add(1);
}

void HalvardExpressorScript::BeginBlock()
{
    // The flag pairs one Enter with one Leave even if BeginBlock is called twice without an
    // EndBlock.
    if (!reading)
    {
        current = tables->slot.Enter();
        reading = true;
    }
    if (current == nullptr)
        return;
    if (resetSplit.exchange(false))
    {
        state->ic1 = state->ic2 = 0.0;
        seenChanges = 0; // the rate changed: everything derived from it again
    }
    const uint32_t now = changes.load();
    if (now != seenChanges)
    {
        seenChanges = now;
        Update();
    }
}

void HalvardExpressorScript::EndBlock()
{
    // The pointer is dropped before Leave, since the table may be released once the audio step has
    // left the slot.
    current = nullptr;
    if (reading)
        tables->slot.Leave();
    reading = false;
}

void HalvardExpressorScript::Update()
{
    const double rate = current->rate;
    Derived d;
    // One snapshot of the atomics, so that all the values derived below come from the same reading
    // even while a setter is running.
    const double v[kNumParameters] = {
        values[0].load(), values[1].load(), values[2].load(), values[3].load(), values[4].load(),
        values[5].load(), values[6].load(), values[7].load(), values[8].load(), values[9].load(),
        values[10].load(), values[11].load(), values[12].load(), values[13].load(), values[14].load(),
    };
    // 0.5 gives exponent 0, a nearly constant gain. Higher settings give negative exponents that
    // lift quiet passages, lower ones positive exponents that push them down further.
    d.sustainExponent = 1.0 - 2.0 * v[kSustain];
    d.dynamicsExponent = 1.0 - 2.0 * v[kDynamics];
    const double atPoint4 = Power(0.4, d.dynamicsExponent);
    // Brings a level of 0.4 back to about unity after the dynamics stage. With dynamics at 1.0 the
    // exponent is -1, the fast power gives about 2.57 and the make-up is about 0.39. The limit of
    // 10 matches the cap on the dynamics gain.
    d.makeUp = atPoint4 > 10.0 ? 0.1 : 1.0 / atPoint4;
    // The two weights add up to 2: an attack of 0.5 leaves both at 1, while 1.0 doubles the
    // harmonics and mutes the upper residual.
    d.harmonicWeight = 2.0 * v[kAttack];
    d.residualWeight = 2.0 - 2.0 * v[kAttack];
    d.edge = v[kEdge];
    d.pluckCutoff = 50.0 * std::pow(2.0, 8.0 * v[kPlucktone]);
    // Half way means -50 dB, a threshold of about 0.00316.
    d.gateThreshold = std::pow(10.0, -100.0 * (1.0 - v[kNoisegate]) / 20.0);
    d.subGain = std::pow(10.0, (100.0 * v[kSubs] - 90.0) / 20.0);
    d.outputScale = outputScale.load();
    const int releaseMs = releaseTarget != nullptr ? *releaseTarget : kVoiceReleaseMs;
    // Lowers the ramp from 1 to 0 over the release time: 100 ms at 48000 Hz gives 1/4800 per call.
    // A release of 0 ends the note on its first released sample.
    d.releaseStep = releaseMs > 0 ? 1.0 / (releaseMs * 0.001 * rate) : 1.0;
    for (int h = 0; h < kHarmonics; ++h)
        d.gains[h] = v[kFirstGain + h];
    derived = d;
    state->pluck = Biquad::LowPass(d.pluckCutoff, rate);
}

// Phase 1 starts a note, phase 3 releases it, and other phases continue it. The envelopes are only
// read; the mixed result replaces bands[0] and the other bands are cleared, so a caller that sums
// the bands gets it once.
void HalvardExpressorScript::ProcessEq(int note, int phase, double bands[8], double envelopes[8])
{
    if (current == nullptr || note < 0 || note >= kNotes)
    {
        std::fill(bands, bands + kHarmonics, 0.0);
        return;
    }
    const Tables& t = *current;
    const Derived& d = derived;
    State::Note& s = state->notes[note];
    double sum = 0.0;
    if (phase == 1)
    {
        s.ramp = 1.0;
        for (int h = 0; h < kHarmonics; ++h)
        {
            // Starts the followers at the measured level, so the attack is not read as a rise from
            // the previous note's state.
            s.harmonic[h].peak = s.harmonic[h].smooth = envelopes[h];
            sum += envelopes[h];
        }
    }
    else
        for (int h = 0; h < kHarmonics; ++h)
            sum += s.harmonic[h].Follow(envelopes[h], t.alphaH[note][h], t.betaH[note][h]);
    if (phase == 3)
        s.ramp = std::max(0.0, s.ramp - d.releaseStep);
    const double smoothedSum = s.sum.Follow(sum, t.alpha[note], t.beta[note]);
    if (phase == 1 || sum > s.reference)
    {
        s.reference = sum;
        // A silent first sample has no finite scale: the last one stays until the sum is positive.
        if (sum > 0.0)
            s.scale = 1.1 / sum;
    }
    // Level relative to the note's own peak. A peak sum of 0.5 gives a scale of 2.2, so a smoothed
    // sum of 0.25 gives 0.55 before the ramp; with sustain at 1.0 that is lifted by about 1.8.
    const double y = s.ramp * smoothedSum * s.scale;
    // The caps matter for fading notes, where a negative exponent would otherwise turn near
    // silence into an enormous gain.
    const double gain = std::min(10.0, Power(s.reference, d.dynamicsExponent))
                        * std::min(20.0, Power(y, d.sustainExponent));
    double mixed = 0.0;
    for (int h = 0; h < kHarmonics; ++h)
        mixed += d.gains[h] * bands[h];
    const double b = gain * mixed;
    double out;
    if (d.edge > 0.0)
    {
        // The clipping limit follows the note's own peak, so soft and loud notes are driven alike.
        // Drive runs from 1 to 8, for example 4.5 at an edge of 0.5, and the note's low-pass then
        // dulls the overtones the clipping adds.
        const double limit = 1.1 * s.reference;
        const double z = std::clamp((7.0 * d.edge + 1.0) * d.makeUp * b, -limit, limit);
        out = d.harmonicWeight * s.ramp * d.outputScale * s.lowPass.Run(t.noteLowPass[note], z);
    }
    else
        out = d.harmonicWeight * s.ramp * d.outputScale * d.makeUp * b;
    bands[0] = out;
    std::fill(bands + 1, bands + kHarmonics, 0.0);
}

// Handles the residual; the second argument is ignored. The signal is divided into a low and an
// upper part, each with its own level, gate, drive and tone filter.
double HalvardExpressorScript::ProcessSample(double x, double)
{
    if (current == nullptr)
        return 0.0;
    const Tables& t = *current;
    const Derived& d = derived;
    State& s = *state;
    const double t3 = x - s.ic2;
    const double t1 = t.splitA1 * s.ic1 + t.splitA2 * t3;
    const double t2 = s.ic2 + t.splitA2 * s.ic1 + t.splitA3 * t3;
    // The integrator states may change only after t1 and t2 are computed from their old values.
    s.ic1 = 2.0 * t1 - s.ic1;
    s.ic2 = 2.0 * t2 - s.ic2;
    // Half of the damping term goes to the low part, and the upper part is the exact difference,
    // so the two add up to the input again.
    double low = t2 + 0.5 * kSplitDamping * t1;
    double high = x - low;

    const double l1 = s.subLevel.Follow(std::abs(low), t.f7_5, t.f75);
    const double l2 = s.subGateLevel.Follow(l1, t.f100, t.f100);
    // The gate target is 0 or 1. It opens through the 40 Hz smoothing alone but closes through the
    // slower 7.5 Hz decay as well, which keeps it from chattering around the threshold.
    const double g1 = s.subGate.Follow(l2 > d.gateThreshold ? 1.0 : 0.0, t.f7_5, t.f40);
    const double drive = 7.0 * d.edge + 1.0;
    if (d.edge != 0.0)
        low = std::clamp(drive * low, -1.1 * l1, 1.1 * l1);
    // This path takes neither the make-up nor the residual weight, so turning the attack fully to
    // sustain mutes the upper part but leaves the subs.
    const double sub = s.pluckB.Run(s.pluck, std::min(10.0, Power(l1, d.dynamicsExponent)) * g1 * low);

    const double l3 = s.upperLevel.Follow(std::abs(high), t.f100, t.f100);
    const double g2 = s.upperGate.Follow(l3 > d.gateThreshold ? 1.0 : 0.0, t.f10, t.f80);
    if (d.edge != 0.0)
        high = std::clamp(drive * high, -1.1 * l3, 1.1 * l3);
    const double upper = s.pluckA.Run(s.pluck, std::min(10.0, Power(l3, d.dynamicsExponent)) * d.makeUp
                                                   * d.outputScale * g2 * d.residualWeight * high);
    return upper + d.outputScale * d.subGain * sub;
}

// Like the two getters below, reads live note state without a lock and gives 0 for a note out of
// range.
double HalvardExpressorScript::Ramp(int note) const
{
    return note >= 0 && note < kNotes ? state->notes[note].ramp : 0.0;
}

double HalvardExpressorScript::Reference(int note) const
{
    return note >= 0 && note < kNotes ? state->notes[note].reference : 0.0;
}

double HalvardExpressorScript::ReferenceScale(int note) const
{
    return note >= 0 && note < kNotes ? state->notes[note].scale : 0.0;
}

const ScriptedModuleTable& HalvardExpressorScript::Table()
{
    // Built once on the first call and kept until the program ends, so references to it stay
    // valid. The lambdas capture nothing, which lets them serve as plain function entries.
    static const ScriptedModuleTable table = [] {
        ScriptedModuleTable t;
        t.GetParameterName = [](int index) { return Script::GetParameterName(index); };
        t.GetNumPrograms = [] { return Script::kNumPrograms; };
        t.GetProgramName = [](int index) { return Script::GetProgramName(index); };
        t.GetEditorWidth = [] { return Script::kEditorWidth; };
        return t;
    }();
    return table;
}

const ScriptedContextTable& HalvardExpressorScript::Entries()
{
    static const ScriptedContextTable entries = [] {
        ScriptedContextTable t;
        // The context must be the HalvardExpressorScript pointer itself; a pointer to any other
        // type would be cast without a check.
        t.Construct = [](void* s) { static_cast<Script*>(s)->Construct(); };
        t.Prepare = [](void* s, int id, int rate, int harmonics, int* attackMs, int* releaseMs, double* bandwidth) {
            static_cast<Script*>(s)->Prepare(id, rate, harmonics, attackMs, releaseMs, bandwidth);
        };
        t.ProcessEq = [](void* s, int note, int phase, double bands[8], double envelopes[8]) {
            static_cast<Script*>(s)->ProcessEq(note, phase, bands, envelopes);
        };
        t.ProcessSample = [](void* s, double residual, double envelope) {
            return static_cast<Script*>(s)->ProcessSample(residual, envelope);
        };
        t.GetParameterName = [](void*, int index) { return Script::GetParameterName(index); };
        t.GetParameterValue = [](void* s, int index) { return static_cast<const Script*>(s)->GetParameterValue(index); };
        t.GetParameterText = [](void* s, int index, char prefix[32], int* number, char suffix[32]) {
            static_cast<const Script*>(s)->GetParameterText(index, prefix, number, suffix);
        };
        t.SetParameterValue = [](void* s, int index, double value) { static_cast<Script*>(s)->SetParameterValue(index, value); };
        t.SetCurrentProgram = [](void* s, int index) { static_cast<Script*>(s)->SetCurrentProgram(index); };
        return t;
    }();
    return entries;
}
