/*
 * Computes the values of a modulation descriptor for one voice over a run of samples.
 * ModulationEvaluateVoices first refuses what it cannot serve, then follows cables, then hands the
 * beat and time kinds to ModulationEvaluate, and last reads the children once at the start sample
 * and applies the kind's formula to them. A depth count carried through the recursion ends
 * circular wiring. A false result leaves the output untouched, so callers must test it;
 * ValueForVoice and the child loop turn it into 0.
 */
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/ModulationInputs.h"
#include "modules/framework/SharedPlayHeadInfo.h"

#include <algorithm>
#include <cmath>

namespace
{
// Logarithms of levels that reach 0 would give infinities and then NaN.
constexpr double smallestLevel = 1e-6;

void Fill(float* out, int n, float v)
{
    for (int i = 0; i < n; ++i)
        out[i] = v;
}

// HALF is listed although its value is constant, so without a voice it fails instead of giving
// 0.5.
bool NeedsVoice(int kind)
{
    switch (kind)
    {
    case ModulationDesc::STRIKE:
    case ModulationDesc::PRESSURE:
    case ModulationDesc::BRIGHTNESS:
    case ModulationDesc::HALF:
    case ModulationDesc::STACCATO:
    case ModulationDesc::VOICE_TABLE_FIRST:
    case ModulationDesc::VOICE_TABLE_SECOND:
        return true;
    default:
        return false;
    }
}

int SamplesOf(float seconds, float rate)
{
    // The negated comparison also sends a NaN rate to 0.
    if (!(rate > 0.0f) || !std::isfinite(seconds))
        return 0;
    // The clamp keeps the product within int before the cast: 0.5 s at 48000 gives 24000, while
    // 1e6 s at 48000 stops at 1e9.
    return int(std::lround(std::clamp(double(seconds) * rate, -1e9, 1e9)));
}

// Linear segment from a to b over samples begin..end; a segment of no length is its end level.
float Segment(float a, float b, int t, int begin, int end)
{
    if (end <= begin)
        return b;
    return float(double(a) + double(b - a) * double(t - begin) / double(end - begin));
}

float Adsr(const ModulationDesc& d, const float* u, int t, float rate)
{
    const int attack = SamplesOf(d.time1, rate);
    const int decay = SamplesOf(d.time2, rate);
    const int release = SamplesOf(d.time3, rate);
    if (t <= attack)
        return Segment(u[0], u[1], t, 0, attack);
    if (t <= decay)
        return Segment(u[1], u[2], t, attack, decay);
    if (t <= release)
        return Segment(u[2], u[3], t, decay, release);
    return u[3];
}

// Exponential curve from p to u1 until end1, then a second one towards u2 until end2, then u2
// held. The constructor does the logarithms once, so At needs one exp per sample at most.
struct ExponentialEnvelope
{
    int end1, end2;
    double t1, p, logRatio1, k;
    float u1, u2;

    ExponentialEnvelope(const ModulationDesc& d, const float* u, float rate)
    {
        end1 = SamplesOf(d.time1, rate);
        end2 = SamplesOf(d.time2, rate);
        t1 = rate > 0.0f ? double(end1) / rate : 0.0;
        const double t2 = rate > 0.0f ? double(end2) / rate : 0.0;
        p = std::clamp(double(d.scale), 0.01, 1.0);
        // std::clamp passes NaN through; the negated test catches it.
        if (!(p >= 0.01))
            p = 0.01;
        u1 = u[1];
        u2 = u[2];
        logRatio1 = std::log(std::max(double(u1) / p, smallestLevel));
        const double logRatio2 = std::log(std::max(double(u2) / p, smallestLevel));
        // Equal ends would divide by zero below. The middle segment is empty then, so this k never
        // reaches the output.
        if (end1 == end2)
            k = 10.0;
        else
        {
            // The rate that takes u1 to u2 in t2 - t1 seconds; p cancels out of the difference
            // unless a logarithm was floored. From 1 to 0.1 in one second k is about 2.3. Where
            // the limits below change k, the curve misses u2 and At steps to it at end2.
            k = (logRatio1 - logRatio2) / (t2 - t1);
            const double magnitude = std::fabs(k);
            k = magnitude < 0.01 ? 0.01 : (magnitude > 10.0 ? 10.0 : k);
        }
    }

    float At(int t, float rate) const
    {
        const double s = rate > 0.0f ? double(t) / rate : 0.0;
        // Gives p at t = 0 and u1 at end1: with p 0.01 and u1 1, the halfway value is 0.1. When
        // end1 is 0, t1 is 0 too, so u1 is returned without dividing.
        if (t <= end1)
            return end1 <= 0 ? u1 : float(p * std::exp(s * logRatio1 / t1));
        // k is negative when u2 lies above u1; the curve then rises, and the minimum stops it at
        // 1.
        if (t < end2)
            return float(std::min(1.0, double(u1) * std::exp(-k * (s - t1))));
        return u2;
    }
};

// Averages up to 19 history entries, fewer for a younger voice. The age must be at least 1 or the
// division is by zero; ModulationEvaluateVoices checks that before it calls.
float MeanBrightness(const VoderirFrame::Voice& voice)
{
    const int count = std::min(voice.age, 19);
    double sum = 0.0;
    for (int k = 0; k < count; ++k)
        sum += voice.brightnessHistory.Ago(k);
    return float(sum / count);
}

// x = 0.5 lands on u[2], and x = 1 goes as far again beyond it: with u[1] 0.2 and u[2] 0.5 the
// results are 0.5 and 0.8.
float VoiceRange(const float* u, double x)
{
    return LimitTo01(float(double(u[1]) + double(u[2] - u[1]) * 2.0 * x));
}
}

bool ModulationDesc::EvaluateVoices(const VoderirFrame::Voice* voice, float* out, int n, int startSample,
                                    float sampleRate, float time) const
{
    return ModulationEvaluateVoices(*this, voice, out, n, startSample, sampleRate, time, 0);
}

float ModulationDesc::ValueForVoice(const VoderirFrame::Voice* voice, int startSample, float sampleRate,
                                    float time) const
{
    float v = 0.0f;
    return EvaluateVoices(voice, &v, 1, startSample, sampleRate, time) ? v : 0.0f;
}

bool ModulationEvaluateVoices(const ModulationDesc& d, const VoderirFrame::Voice* voice, float* out, int n,
                              int start, float rate, float time, int depth)
{
    // Each cable or child step adds one to depth, so descriptors wired in a circle end here.
    if (depth > kMaxModulationDepth)
        return false;
    if (voice == nullptr && NeedsVoice(d.kind))
        return false;
    switch (d.kind)
    {
    case ModulationDesc::LOW_VALUE:
    case ModulationDesc::NONE:
        return false;
    case ModulationDesc::BRIGHTNESS:
        if (voice->age <= 0)
            return false;
        break;
    case ModulationDesc::VOICE_TABLE_FIRST:
    case ModulationDesc::VOICE_TABLE_SECOND:
        // One table entry is picked per call, so a request for a block is refused. Children are
        // read with n = 1 and pass.
        if (n != 1 || d.table == nullptr || d.tableCount <= 0)
            return false;
        break;
    case ModulationDesc::ZERO: case ModulationDesc::STRIKE: case ModulationDesc::PRESSURE:
    case ModulationDesc::HALF: case ModulationDesc::STACCATO: case ModulationDesc::ADSR:
    case ModulationDesc::WOBBLE: case ModulationDesc::MUX: case ModulationDesc::EXPONENTIAL:
    case ModulationDesc::EXPONENTIAL_TIMED: case ModulationDesc::SINE: case ModulationDesc::SAW:
    case ModulationDesc::SQUARE: case ModulationDesc::INVERT: case ModulationDesc::CONTROLLER:
    case ModulationDesc::CABLE:
        break;
    default:
        return false;
    }

    if (d.kind == ModulationDesc::CABLE)
    {
        // An unplugged cable is a valid 0, whereas a cable to a refused source returns that
        // source's false.
        if (d.cableSource == nullptr)
        {
            Fill(out, n, 0.0f);
            return true;
        }
        return ModulationEvaluateVoices(*d.cableSource, voice, out, n, start, rate, time, depth + 1);
    }

    // These take their value at a beat time, which evaluates the children itself: evaluating
    // them per voice first would only be thrown away.
    switch (d.kind)
    {
    // The beat comes from the shared play head, while the wave kinds below use the time argument.
    // depth stays as it is because d itself is evaluated, not a child.
    case ModulationDesc::ZERO:
        Fill(out, n, ModulationEvaluate(d, float(SharedPlayHeadInfo::BeatPosition()), depth));
        return true;
    case ModulationDesc::SINE:
    case ModulationDesc::SAW:
    case ModulationDesc::SQUARE:
        Fill(out, n, ModulationEvaluate(d, time, depth));
        return true;
    default:
        break;
    }

    // A present child overwrites its input with its value at the start sample, held for the whole
    // run; a child that fails counts as 0. Inputs without a child keep what ModulationInputs set
    // up from d.
    ModulationInputs in(d);
    for (int i = 0; i < ModulationDesc::numChildren; ++i)
        if (const ModulationDesc* c = d.PresentChild(i))
        {
            float v = 0.0f;
            in.u[i] = ModulationEvaluateVoices(*c, voice, &v, 1, start, rate, time, depth + 1) ? v : 0.0f;
        }
    const float* u = in.u;

    switch (d.kind)
    {
    case ModulationDesc::STRIKE:
        Fill(out, n, VoiceRange(u, voice->strike / 127.0));
        break;
    case ModulationDesc::PRESSURE:
        // A level under 1 counts as 1, so x is at least 1/127.
        Fill(out, n, VoiceRange(u, std::max(voice->Level(), 1.0f) / 127.0));
        break;
    case ModulationDesc::BRIGHTNESS:
        Fill(out, n, VoiceRange(u, MeanBrightness(*voice)));
        break;
    case ModulationDesc::HALF:
        Fill(out, n, 0.5f);
        break;
    case ModulationDesc::STACCATO:
        Fill(out, n, voice->staccato == 0 ? 1.0f : 0.0f);
        break;
    case ModulationDesc::ADSR:
        for (int i = 0; i < n; ++i)
            out[i] = Adsr(d, u, start + i, rate);
        break;
    case ModulationDesc::WOBBLE:
        // The position is time in samples at 44100 per second plus the index, halved: time 1 and i
        // = 2 give 22051.
        for (int i = 0; i < n; ++i)
            out[i] = float(ModulationWobble(d, (double(time) * 44100.0 + i) * 0.5, u[0], u[1], u[2]));
        break;
    case ModulationDesc::MUX:
        Fill(out, n, (u[0] + u[1]) / 2.0f);
        break;
    case ModulationDesc::EXPONENTIAL:
    case ModulationDesc::EXPONENTIAL_TIMED:
    {
        const ExponentialEnvelope envelope(d, u, rate);
        for (int i = 0; i < n; ++i)
            out[i] = envelope.At(start + i, rate);
        break;
    }
    case ModulationDesc::INVERT:
        Fill(out, n, 1.0f - u[1]);
        break;
    case ModulationDesc::VOICE_TABLE_FIRST:
    case ModulationDesc::VOICE_TABLE_SECOND:
    {
        // tableCount counts pairs, so the table holds twice as many floats. With 4 pairs, age 6
        // gives pair 2 and reads entry 4 or 5. The remainder of a negative age is negative and is
        // moved back into range: -1 becomes pair 3.
        int pair = voice->age % d.tableCount;
        if (pair < 0)
            pair += d.tableCount;
        out[0] = d.table[2 * pair + (d.kind == ModulationDesc::VOICE_TABLE_SECOND ? 1 : 0)];
        break;
    }
    case ModulationDesc::CONTROLLER:
        Fill(out, n, ModulationControllerValue(d));
        break;
    default:
        return false;
    }
    return true;
}
