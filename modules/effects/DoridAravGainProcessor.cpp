/*
 * Filters, gates, levels and optionally clips one channel sample by sample, then copies it to the
 * other. prepareToPlay must succeed first, since ProcessStereo leaves the buffers untouched until
 * then. Each block begins with RefreshParameters, which turns changed parameters into linear gains
 * and has ComputeFilters redesign the sections if a note moved. Filter memory, gate, envelope and
 * delay line carry over from block to block.
 */
#include "modules/effects/DoridAravGainProcessor.h"

#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>

namespace DoridArav
{
namespace
{
struct Program
{
    const char* name;
    float limiter, bassCut, midGain, midFreq, driveTone, gain;
};

// Values are in each parameter's own units and lie inside the ranges set in the constructor.
// bassCut, midFreq and driveTone are note numbers, which PitchToHz turns into frequencies. Noise
// gate and level have no column: setCurrentProgram gives them the same values for every program.
const Program kPrograms[GainProcessor::kNumPrograms] = {
    { "Old Fashioned", 24, 46, 6, 92, 104, 0 },  { "Almost clean", 20, 45, 0, 80, 136, 12 },
    { "Fusion Lead 1", 30, 70, 15, 74, 99, 30 }, { "Fusion Lead 2", 30, 70, 0, 80, 103, 30 },
    { "Rhythm", 15, 40, -10, 81, 120, 0 },       { "Spanky Drive", 21, 41, 11, 107, 108, 20 },
    { "Thick Drive", 10, 22, 20, 78, 129, 40 },  { "Clean Comp", 20, 40, 0, 80, 136, 0 },
};

// The state's attribute of each parameter, in parameter order.
const char* const kAttributes[GainProcessor::kNumParameters] = {
    "limiter", "noisegate", "bassCutInt", "midGain", "midFreq", "driveToneInt", "gain", "level",
};
}

float GainProcessor::Biquad::Process(float in) noexcept
{
    // Transposed direct form II: coefficients 0 to 2 weigh the input, 3 and 4 the output. v1 must
    // be updated before v2, because it needs the v2 of the previous sample.
    const float out = c.coefficients[0] * in + v1;
    v1 = c.coefficients[1] * in - c.coefficients[3] * out + v2;
    v2 = c.coefficients[2] * in - c.coefficients[4] * out;
    return out;
}

GainProcessor::GainProcessor(int sampleRate)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      rate(sampleRate)
{
    using Float = juce::AudioParameterFloat;
    using Int = juce::AudioParameterInt;
    // addParameter hands ownership to the base class; the array only keeps pointers for access by
    // index. The index must agree with kAttributes and, for the first seven, with the module's
    // knob order.
    const auto add = [this](int i, juce::RangedAudioParameter* p) {
        parameters[size_t(i)] = p;
        addParameter(p);
    };
    add(kLimiter, new Float("limiter", "Gain", juce::NormalisableRange<float>(0.0f, 30.0f), 10.0f));
    add(kNoisegate, new Float("noisegate", "Noisegate", juce::NormalisableRange<float>(-120.0f, 0.0f), -60.0f));
    add(kBassCut, new Int("bassCut", "Low", 14, 70, 14));
    add(kMidGain, new Float("midGain", "Amount", juce::NormalisableRange<float>(-20.0f, 20.0f), 0.0f));
    add(kMidFreq, new Int("midFreq", "Mid", 40, 128, 64));
    add(kDriveTone, new Int("driveTone", "High", 69, 136, 136));
    add(kGain, new Float("gain", "Overdrive", juce::NormalisableRange<float>(0.0f, 40.0f), 0.0f));
    add(kLevel, new Float("level", "Master", juce::NormalisableRange<float>(-30.0f, 0.0f), -10.0f));
}

float GainProcessor::Plain(int i) const noexcept
{
    const juce::RangedAudioParameter& p = *parameters[size_t(i)];
    return p.convertFrom0to1(p.getValue());
}

void GainProcessor::SetPlain(int i, float plain)
{
    juce::RangedAudioParameter& p = *parameters[size_t(i)];
    // convertTo0to1 first brings the value into the parameter's range, so out-of-range input ends
    // at the nearest limit.
    p.setValue(p.convertTo0to1(plain));
}

double GainProcessor::Below(double hz) const noexcept
{
    // A design frequency at or above half the rate gives an unstable section.
    return std::clamp(hz, 1.0, 0.49 * double(rate));
}

void GainProcessor::ComputeFilters() noexcept
{
    const double fs = rate;
    // The caches hold the notes the filters were built for; RefreshParameters compares against
    // them. Only coefficients are replaced, so the filters' memory runs on through a knob move.
    bassCutCache = int(std::lround(Plain(kBassCut)));
    driveToneCache = int(std::lround(Plain(kDriveTone)));
    midFreqCache = int(std::lround(Plain(kMidFreq)));
    bassCut.c = juce::IIRCoefficients::makeHighPass(fs, Below(PitchToHz(bassCutCache)));
    toneLowPass.c = juce::IIRCoefficients::makeLowPass(fs, Below(PitchToHz(driveToneCache)));
    lowPass10.c = juce::IIRCoefficients::makeLowPass(fs, Below(10.0));
    midBand.c = juce::IIRCoefficients::makeBandPass(fs, Below(PitchToHz(midFreqCache)), 0.707);
    band800.c = juce::IIRCoefficients::makeBandPass(fs, Below(800.0), 0.707);
}

void GainProcessor::prepareToPlay(double, int)
{
    // The rate is fixed at construction and the arguments are ignored, so a processor with a
    // rejected rate stays unprepared.
    if (rate > kHighestRate || rate <= 0)
        return;
    prepared = true;
    ComputeFilters();
    const double fs = rate;
    // One-pole step sizes per sample. At 48000 Hz the gate's is about 0.00065, rising about 0.116
    // and falling about 0.013, so the envelope climbs roughly nine times faster than it drops.
    gateCoefficient = 31.4 / (fs + 31.4);
    rising = float(6280.0 / (fs + 6280.0));
    falling = float(628.0 / (fs + 628.0));
    // At least one sample: below 500 Hz the rounded millisecond would be none.
    lookAheadLength = std::clamp(int(std::lround(fs / 1000.0)), 1, kMaxLookAhead);
    writeIndex = 0;
    lookAhead.fill(0.0f);
}

void GainProcessor::RefreshParameters() noexcept
{
    // Compared as whole notes, so the filters are redesigned only when a note really changes. The
    // caches below likewise spare the pow calls while a knob rests.
    if (int(std::lround(Plain(kBassCut))) != bassCutCache || int(std::lround(Plain(kDriveTone))) != driveToneCache
        || int(std::lround(Plain(kMidFreq))) != midFreqCache)
        ComputeFilters();
    const float midGain = Plain(kMidGain), noisegate = Plain(kNoisegate), level = Plain(kLevel);
    const float gain = Plain(kGain), limiter = Plain(kLimiter);
    if (midGain != midGainCache)
    {
        midGainCache = midGain;
        // The band-pass output is added to the dry signal, so the factor is the wanted gain less
        // 1: 6 dB gives 1.995 - 1 = 0.995, and 0 dB adds nothing.
        midAmount = std::pow(10.0f, midGain / 20.0f) - 1.0f;
    }
    if (noisegate != noisegateCache)
    {
        noisegateCache = noisegate;
        threshold = std::pow(10.0f, noisegate / 20.0f);
    }
    if (level != levelCache)
    {
        levelCache = level;
        outputLevel = std::pow(10.0f, level / 20.0f);
    }
    if (gain != gainCache || limiter != limiterCache)
    {
        gainCache = gain;
        limiterCache = limiter;
        // The drive knob is centred on 20 dB: 0 gives 0.1, 20 gives 1 and 40 gives 10. Below 1 the
        // make-up restores part of the lost level, for instance 1 / (1 - 0.75 * 0.9) = 3.08 at
        // 0.1; from 1 upwards ProcessStereo uses 1 instead.
        driveGain = std::pow(10.0f, (gain - 20.0f) / 20.0f);
        inputGain = std::pow(10.0f, limiter / 20.0f);
        driveMakeUp = 1.0f / (1.0f - 0.75f * (1.0f - driveGain));
    }
}

void GainProcessor::ProcessStereo(float* left, float* right, int n) noexcept
{
    if (!prepared)
        return;
    const juce::ScopedNoDenormals noDenormals;
    RefreshParameters();
    const float a = float(gateCoefficient);
    // 0.1 dB, with room for the knob value 0.0025 whose product with the range rounds just below.
    const bool drive = gainCache >= 0.1f - 1e-6f;
    const float makeUp = driveGain < 1.0f ? driveMakeUp : 1.0f;
    for (int i = 0; i < n; ++i)
    {
        const float x = std::isfinite(left[i]) ? left[i] : 0.0f; // a NaN would stay in every filter
        // The band-pass has unit gain at its centre, so 1 - 0.68377 = 0.316 of 800 Hz remains, a
        // cut of 10 dB.
        const float u = bassCut.Process(x - 0.68377f * band800.Process(x));
        // The gate listens ahead of the mid peak and input gain, so those knobs do not shift its
        // threshold. At 48000 Hz it opens with a time constant near 1.3 ms and closes with one
        // near 32 ms.
        if (std::abs(u) > threshold)
            gate = std::min(1.0f, gate + (1.0f - gate) * a * 25.0f);
        else
            gate = gate - a * gate;
        const float v = (u + midAmount * midBand.Process(u)) * inputGain;
        // Slow levelling: the floor of 1 means quiet signals are not boosted, while a smoothed
        // level of 4 gives L = 0.25.
        const float p = lowPass10.Process(std::max(1.0f, std::abs(v)));
        const float L = p > 1.0f ? 1.0f / p : 1.0f;
        // Catches peaks the slow stage misses: a levelled sample of 4 pulls the envelope towards
        // 2, anything up to 2 towards 1. The envelope starts at 1.5 and moves towards targets of
        // at least 1, so the division below cannot meet zero.
        const float q = std::max(1.0f, 0.5f * std::abs(v * L));
        envelope += (q - envelope) * (q > envelope ? rising : falling);
        // Read before writing: the slot still holds the sample from lookAheadLength steps ago. The
        // gain comes from the current sample but acts on this delayed one, so the envelope is
        // already rising when a peak comes out.
        const float d = lookAhead[size_t(writeIndex)];
        lookAhead[size_t(writeIndex)] = v;
        writeIndex = (writeIndex + 1) % lookAheadLength;
        float y = gate * L * d / envelope;
        if (drive)
        {
            // The clamp must precede the cubic, which bends back down beyond 1. At t = 1 the curve
            // arrives flat at 1.5 * (1 - 0.33333) = 1; t = 0.5 gives 0.6875. The gate applies a
            // second time, so noise lifted by the drive closes down too.
            const float t = std::clamp(y * driveGain, -1.0f, 1.0f);
            y = makeUp * 1.5f * t * (1.0f - 0.33333f * t * t) * gate;
        }
        left[i] = toneLowPass.Process(y) * outputLevel;
    }
    if (right != nullptr && right != left)
        std::copy(left, left + n, right);
}

void GainProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() < 1)
        return;
    ProcessStereo(buffer.getWritePointer(0), buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr,
                  buffer.getNumSamples());
}

bool GainProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet()
           && !layouts.getMainOutputChannelSet().isDisabled();
}

juce::AudioProcessorEditor* GainProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

juce::String GainProcessor::ProgramName(int index)
{
    return index >= 0 && index < kNumPrograms ? juce::String(kPrograms[index].name) : juce::String();
}

void GainProcessor::setCurrentProgram(int index)
{
    // The index is stored even when it lies outside the table; the parameters then stay as they
    // are.
    currentProgram = index;
    if (index < 0 || index >= kNumPrograms)
        return;
    const Program& p = kPrograms[index];
    SetPlain(kLimiter, p.limiter);
    SetPlain(kBassCut, p.bassCut);
    SetPlain(kMidGain, p.midGain);
    SetPlain(kMidFreq, p.midFreq);
    SetPlain(kDriveTone, p.driveTone);
    SetPlain(kGain, p.gain);
    SetPlain(kNoisegate, -60.0f);
    SetPlain(kLevel, -10.0f);
}

void GainProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::XmlElement xml("Doridarav");
    for (int i = 0; i < kNumParameters; ++i)
    {
        if (dynamic_cast<juce::AudioParameterInt*>(parameters[size_t(i)]) != nullptr)
            xml.setAttribute(kAttributes[i], int(std::lround(Plain(i))));
        else
            xml.setAttribute(kAttributes[i], double(Plain(i)));
    }
    copyXmlToBinary(xml, destData);
}

void GainProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const std::unique_ptr<juce::XmlElement> xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName("Doridarav"))
        return;
    for (int i = 0; i < kNumParameters; ++i)
    {
        // A missing attribute reads as 1, which SetPlain fits into the range: bassCut becomes 14
        // and the noise gate 0 dB.
        const double v = xml->getDoubleAttribute(kAttributes[i], 1.0);
        SetPlain(i, std::isfinite(v) ? float(v) : 1.0f);
    }
}
}
