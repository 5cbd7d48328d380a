/*
 * Computes a parameter's value at a beat time from a tree of descriptors. Evaluation first asks
 * ModulationIsBroken whether the tree can be worked out, giving 0 if not, then loads the stored
 * inputs, replaces the first three by their children's values where present, and applies the
 * kind's formula. Cables continue in another descriptor, and one depth count runs through children
 * and cables alike. The constructors set starting values, which SetValue can change later.
 */
#include "modules/framework/ModulationDesc.h"

#include "modules/framework/ModulationInputs.h"
#include "modules/framework/SharedPlayHeadInfo.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Picks the nearest table entry, moving one entry per 256 / harmonic units of t. For t = 22050,
// harmonic 1 gives 86.13 and so entry 86, and harmonic 3 gives 258.4 and so entry 258.
double WobbleSample(const double* table, double t, int harmonic)
{
    const double index = std::round(double(harmonic) * t / 256.0); // halves away from zero
    if (!std::isfinite(index))
        return 0.0;
    // Wrapping as a double first keeps the cast in range; a negative remainder then moves up, -1
    // becoming 262143.
    long long i = (long long) std::fmod(index, double(ModulationDesc::wobbleTableLength));
    if (i < 0)
        i += ModulationDesc::wobbleTableLength;
    return table[i];
}
}

double ModulationWobble(const ModulationDesc& d, double t, float u0, float u1, float u2)
{
    if (d.wobbleTable == nullptr)
        return u2;
    const double w1 = WobbleSample(d.wobbleTable, t, 1);
    const double w2 = WobbleSample(d.wobbleTable, t, 2);
    const double w3 = WobbleSample(d.wobbleTable, t, 3);
    double w;
    // u1 fades from harmonic 1 at 0 through harmonic 2 at 0.5 to harmonic 3 at 1; 0.75 mixes
    // harmonics 2 and 3 equally.
    if (u1 <= 0.5f)
        w = w2 * 2.0 * u1 + w1 * (1.0 - 2.0 * u1);
    else
    {
        const double s = 2.0 * (u1 - 0.5);
        w = w3 * s + w2 * (1.0 - s);
    }
    return u0 * w + u2;
}

// u0 sets the rate, u1 and u2 the two ends of the swing. A u0 of 0.5 gives 2^4 = 16 cycles per 16
// beats, one per beat; a u0 of -1 rounds to 0 cycles and the result stays at u1.
double ModulationOscillator(int kind, float beatTime, float u0, float u1, float u2)
{
    // A whole number of cycles per 16 beats, 0 to 256.
    const double d = std::round(std::pow(2.0, std::round(8.0 * double(u0))));
    const double q = double(beatTime) / 16.0;
    const double p = q - std::trunc(q);
    double r = 0.0;
    if (kind == ModulationDesc::SINE)
        r = (std::sin(d * p * 2.0 * pi - pi / 2.0) + 1.0) / 2.0;
    else if (kind == ModulationDesc::SAW)
    {
        // Using 1 - p makes the ramp fall: with one cycle, p = 0.25 gives 0.75.
        const double v = d * (1.0 - p);
        r = v - std::floor(v);
    }
    else
        r = std::fmod(std::trunc(2.0 * d * (1.0 - p)), 2.0);
    return u1 + (u2 - u1) * r;
}

float ModulationControllerValue(const ModulationDesc& d)
{
    // The state is a std::atomic<float> of its controller record, moved by the audio side each
    // block while panels and saves evaluate: it is read with an atomic load.
    const auto* state = reinterpret_cast<const std::atomic<float>*>(d.controllerState);
    const float c = state != nullptr ? LimitTo01(state->load(std::memory_order_relaxed)) : 0.0f;
    return d.controllerMode == 1 ? 1.0f - c : c;
}

ModulationDesc::ModulationDesc(int k)
{
    kind = k;
    SetFieldDefaults();
    switch (k)
    {
    case ZERO:
    case NONE:
        scale = 0.0f;
        break;
    case STRIKE:
    case PRESSURE:
    case BRIGHTNESS:
        scale = 0.5f;
        low = 0.0f;
        high = 0.5f;
        break;
    case SINE:
    case SAW:
    case SQUARE:
        scale = 0.5f;
        low = 0.0f;
        break;
    default:
        break;
    }
}

ModulationDesc::ModulationDesc(int k, const double* table)
{
    kind = k;
    SetFieldDefaults();
    if (k == WOBBLE)
    {
        scale = 0.5f;
        high = 0.5f;
        wobbleTable = table;
    }
}

// Also clears the union, which has no initializer of its own, so the constructors call this before
// setting their kind's values.
void ModulationDesc::SetFieldDefaults()
{
    cableSource = nullptr;
    sourceHost = 0;
    sourceParameter = 0;
    scale = 1.0f;
    time1 = 0.25f;
    low = 0.5f;
    time2 = 0.5f;
    high = 1.0f;
    time3 = 1.0f;
    level3 = 0.15f;
    for (auto& c : children)
        c = nullptr;
    wobbleTable = nullptr;
    controllerState = nullptr;
    controllerNumber = 0;
    controllerMode = 0;
    for (auto& b : controllerFlag)
        b = 0;
}

const ModulationDesc* ModulationDesc::PresentChild(int i) const
{
    const ModulationDesc* c = children[i];
    return c != nullptr && c->kind != NONE ? c : nullptr;
}

bool ModulationDesc::IsBroken() const
{
    return ModulationIsBroken(*this, 0);
}

double ModulationDesc::Value() const
{
    return Evaluate(float(SharedPlayHeadInfo::BeatPosition()));
}

float ModulationDesc::Evaluate(float time) const
{
    return ModulationEvaluate(*this, time, 0);
}

bool ModulationIsBroken(const ModulationDesc& d, int depth)
{
    // A ring of cables never reaches a leaf, so this limit is what ends the recursion.
    if (depth > kMaxModulationDepth)
        return true;
    auto child = [&](int i) {
        const ModulationDesc* c = d.PresentChild(i);
        return c != nullptr && ModulationIsBroken(*c, depth + 1);
    };
    switch (d.kind)
    {
    case ModulationDesc::ZERO:
        return child(0);
    case ModulationDesc::WOBBLE:
        return child(0) || child(1) || child(2);
    case ModulationDesc::MUX:
    case ModulationDesc::SINE:
    case ModulationDesc::SAW:
    case ModulationDesc::SQUARE:
        return child(1) || child(2);
    case ModulationDesc::INVERT:
        return child(1);
    case ModulationDesc::CONTROLLER:
    case ModulationDesc::NONE:
        return false;
    case ModulationDesc::CABLE:
        // An unconnected cable is not broken; it evaluates to 0.
        return d.cableSource != nullptr && ModulationIsBroken(*d.cableSource, depth + 1);
    default:
        return true;
    }
}

float ModulationEvaluate(const ModulationDesc& d, float x, int depth)
{
    if (ModulationIsBroken(d, depth))
        return 0.0f;
    ModulationInputs in(d);
    // A child's value replaces the limited input as it is, with no second limit.
    for (int i = 0; i < 3; ++i) // the fourth input takes part in no beat-time value
        if (const ModulationDesc* c = d.PresentChild(i))
            in.u[i] = ModulationEvaluate(*c, x, depth + 1);

    switch (d.kind)
    {
    case ModulationDesc::ZERO:
        return in.u[0];
    case ModulationDesc::WOBBLE:
        // A beat counts as 22050 steps here, whatever the tempo.
        return float(ModulationWobble(d, double(x) * 44100.0 * 0.5, in.u[0], in.u[1], in.u[2]));
    case ModulationDesc::MUX:
        return (in.u[0] + in.u[1]) / 2.0f;
    case ModulationDesc::SINE:
    case ModulationDesc::SAW:
    case ModulationDesc::SQUARE:
        return float(ModulationOscillator(d.kind, x, in.u[0], in.u[1], in.u[2]));
    case ModulationDesc::INVERT:
        return 1.0f - in.u[1];
    case ModulationDesc::CONTROLLER:
        return d.controllerMode >= 0 && d.controllerMode <= 3 ? ModulationControllerValue(d) : 0.0f;
    case ModulationDesc::CABLE:
        return d.cableSource != nullptr ? ModulationEvaluate(*d.cableSource, x, depth + 1) : 0.0f;
    default:
        return 0.0f;
    }
}

// NaN and negative values are stored as 0. A CONTROLLER ignores the call, since its value comes
// from the controller record.
void ModulationDesc::SetValue(double v)
{
    const float x = float(LimitTo01(v));
    switch (kind)
    {
    case EXPONENTIAL_TIMED:
        time1 = x;
        break;
    case LOW_VALUE:
        low = x;
        break;
    case CONTROLLER:
        break;
    default:
        scale = x;
        high = x;
        break;
    }
}

// Judges by the stored fields alone, without following children or cables: an ADSR with high 0.4,
// low 0.7 and scale 0.5 gives 0.7.
float ModulationDesc::HighestValue() const
{
    switch (kind)
    {
    case ADSR:
    case EXPONENTIAL:
    case EXPONENTIAL_TIMED:
        return std::max({ high, low, scale });
    case LOW_VALUE:
        return 1.0f;
    default:
        return scale;
    }
}
