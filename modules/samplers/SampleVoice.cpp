/*
 * Turns loaded region data into sound, one voice and one block at a time. UpdateVoiceState moves
 * the last block's control values into the previous fields and stores the new ones; RenderRegion
 * then ramps from one to the other while it interpolates frames, scales them and filters them. The
 * filter memory stays in the voice state from block to block, but the new read position is only
 * returned, so a caller can start several regions from the same place before storing it.
 */
#include "modules/samplers/SampleVoice.h"

#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double releaseDecay = 0.9996;
constexpr double positionLimit = 2147483648.0;

// NaN fails both comparisons and comes out as 0.
double LimitedBrightness(double b)
{
    return b > 1.0 ? 1.0 : (b >= 0.0 ? b : 0.0);
}

// The one-pole tone filter: below half the corner a low pass; above it the high-frequency term
// is mixed back in.
struct ToneFilter
{
    double w = 0.0, k = 0.0;

    void SetBrightness(double b)
    {
        // Brightness 0..1 spans pitch 65 to 135, and w is that frequency relative to pitch 135. At
        // b = 1, w is 1 and k is exp(-2 pi), about 0.0019.
        w = PitchToHz(65.0 + 70.0 * LimitedBrightness(b)) / PitchToHz(135.0);
        k = std::exp(-2.0 * M_PI * w);
    }

    double Process(double x, double& s) const
    {
        if (w <= 0.5)
        {
            s = x * (1.0 - k) + s * k;
            return s;
        }
        s = x * (1.0 - k) - s * k;
        return (w - 0.5) * x + s;
    }
};

void SettleFilterState(double& s)
{
    // s feeds back into itself, so a NaN or infinity would stay in the voice for good; tiny values
    // are cleared before they decay into slow denormals.
    if (! std::isfinite(s) || std::fabs(s) < 1e-20)
        s = 0.0;
}
} // namespace

bool UpdateVoiceState(SamplerVoiceState& state, const VoderirFrame::Voice& voice, const ModulationDesc& pressure,
                      const ModulationDesc& brightness, const ModulationDesc& pitchOffset, float sampleRate,
                      float beatPosition)
{
    const int startSample = voice.age * 128;
    const double a = pressure.ValueForVoice(&voice, startSample, sampleRate, beatPosition);
    const double b = brightness.ValueForVoice(&voice, startSample, sampleRate, beatPosition);
    const double c = pitchOffset.ValueForVoice(&voice, startSample, sampleRate, beatPosition);
    state.pitch = voice.Pitch();
    // The old values must be saved before the new ones are stored, or the renderer's ramp would
    // have no start point.
    state.previousPressure = state.pressure;
    state.previousBrightness = state.brightness;
    state.previousPitchOffset = state.pitchOffset;
    state.pressure = a;
    state.brightness = LimitedBrightness(b);
    // 0.5 is neutral: it gives 0, while 1.0 gives +1 semitone and 0.0 gives -1.
    state.pitchOffset = (c - 0.5) * 2.0;
    if (state.released)
    {
        state.level *= releaseDecay;
        return state.level >= 0.000001;
    }
    return true;
}

float RenderRegion(const SFZRegionInfo& region, StereoBlock& block, SamplerVoiceState& state, double hostSampleRate,
                   double gain)
{
    const int n = std::clamp<int>(block.count, 0, kMaxSignalSamples);
    double p = state.position;
    const bool loops = region.loopEnd > 0;
    if (region.left == nullptr || region.frames < 2 || region.end <= region.start
        || (region.loopEnd == 0 && region.loopStart >= 0 && (double) region.end <= p + 1.0)
        || (region.loopEnd != 0 && region.loopEnd <= region.loopStart))
        return (float) (p + n);

    // Frames read per output sample. Pitch 72 on key centre 60, recorded at 44100 and played at
    // 48000, gives 2 * 0.91875 = 1.8375.
    const double step = std::exp2(((double) state.pitch - region.keyCentre + state.pitchOffset) / 12.0)
                        * region.sampleRate / hostSampleRate;
    // An empty block must leave here, because the ramps below divide by n.
    if (! std::isfinite(p) || ! std::isfinite(step) || n == 0)
        return (float) (p + n);

    // Interpolation reads frame j + 1, so the loop keeps j + 1 below this limit, which never
    // exceeds the frames in memory.
    const int64_t limit = std::min<int64_t>(std::max(region.end, region.loopEnd), region.frames);
    const double amplitude = state.level / 127.0 * region.gain;
    const double decay = state.released ? releaseDecay : 1.0;
    // Fades a released voice sample by sample within the block. state.level stays as it is here;
    // the caller lowers it afterwards.
    double release = 1.0;
    double pressure = state.previousPressure;
    double brightness = state.previousBrightness;
    const double pressureStep = (state.pressure - state.previousPressure) / n;
    const double brightnessStep = (state.brightness - state.previousBrightness) / n;
    ToneFilter tone;
    tone.SetBrightness(brightness);
    const float* right = region.right != nullptr ? region.right : region.left;

    for (int i = 0; i < n; ++i)
    {
        // Written as a negation so that NaN is caught too. The remaining steps are added at once,
        // and the cast to an integer below stays in range.
        if (! (std::fabs(p) < positionLimit))
        {
            p += step * (n - i);
            break;
        }
        if (loops && (int64_t) p >= region.loopEnd)
            p = region.loopStart;
        // A cast rounds towards zero and would turn -0.5 into frame 0; floor gives -1, which is
        // skipped as silence.
        const int64_t j = p >= 0.0 ? (int64_t) p : (int64_t) std::floor(p);
        if (j >= 0 && j + 1 < limit)
        {
            const double f = p - (double) j;
            const double l = region.left[j] + f * (region.left[j + 1] - region.left[j]);
            const double r = right[j] + f * (right[j + 1] - right[j]);
            // A steady brightness keeps the coefficients set before the loop and saves an exp per
            // sample.
            if (brightnessStep != 0.0)
                tone.SetBrightness(brightness);
            const double scale = amplitude * release;
            const double outLeft = tone.Process(l * scale, state.toneLeft) * gain * pressure;
            const double outRight = tone.Process(r * scale, state.toneRight) * gain * pressure;
            if (std::isfinite(outLeft + outRight))
            {
                block.left[i] += (float) outLeft;
                block.right[i] += (float) outRight;
            }
            pressure += pressureStep;
            brightness += brightnessStep;
        }
        release *= decay;
        p += step;
    }
    SettleFilterState(state.toneLeft);
    SettleFilterState(state.toneRight);
    return (float) p;
}
