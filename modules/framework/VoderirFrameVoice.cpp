/*
 * Keeps one voice's record current: it starts a voice, follows it from frame to frame and restarts
 * it when the note is struck again. UpdateFromSpectrum measures the harmonics and hands them to
 * UpdateWithHarmonics, which stores them and derives the brightness from them. Each update pushes
 * one value to the pitch, level and brightness histories and raises the age by one.
 */
#include "modules/framework/VoderirFrame.h"

#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
    // In a new record this fills slots 1 to 16 of the 20 and leaves the index at 16. Slots 17 to
    // 19 and slot 0 keep their zeros, so Ago (16) of a new voice reads 0.
    constexpr int prefilledEntries = 16;
    constexpr int retriggerIdOffset = 10000;
    // Compared with the age before it is raised: a voice built at age 1 takes its measurements
    // unchanged for nine updates, at ages 1 to 9.
    constexpr int framesBeforeSmoothing = 10;
}

using Voice = VoderirFrame::Voice;

Voice::Voice (int voiceId, int voiceNote, float strikeLevel, float pitch, bool isStaccato, int voiceTag)
    : age (1), id (voiceId), note (voiceNote), tag (voiceTag), staccato (isStaccato ? 1 : 0), strike (strikeLevel)
{
    pitchHistory.PushRepeated (pitch, prefilledEntries);
    levelHistory.PushRepeated (strikeLevel, prefilledEntries);
    brightnessHistory.PushRepeated (0.5f, prefilledEntries);
    fourthHistory.PushRepeated (0.0f, prefilledEntries);
}

void Voice::Update (float pitch, float level, float brightness, float /*msPerFrame*/)
{
    pitchHistory.Push (pitch);
    levelHistory.Push (level);
    brightnessHistory.Push (brightness);
    ++age;
}

void Voice::UpdateWithHarmonics (float pitch, float level, float /*msPerFrame*/, const Harmonic* measured, float decay)
{
    float brightness;
    if (age < framesBeforeSmoothing)
    {
        if (measured != nullptr)
            SetHarmonics (measured);
        brightness = ComputeBrightness();
    }
    else
    {
        // After the onset the smoothed amplitudes and the brightness can only fall.
        const double f0 = PitchToHz (pitch);
        for (int k = 1; k <= numHarmonics; ++k)
        {
            auto& h = harmonics[k - 1];
            // The frequencies follow the new pitch even without a measurement; the amplitudes then
            // keep their last values.
            h.frequency = k * f0;
            if (measured != nullptr)
            {
                // With 0.5 stored and a decay of 0.9 the ceiling is 0.45: a measured 0.6 gives
                // 0.45, a measured 0.3 gives 0.3.
                h.smoothedAmplitude = std::min (h.smoothedAmplitude * decay, measured[k - 1].smoothedAmplitude);
                h.amplitude = measured[k - 1].amplitude;
            }
        }
        // Brightness() still returns the previous frame's value here, because the new one is
        // pushed below.
        brightness = std::min (ComputeBrightness(), Brightness());
    }
    pitchHistory.Push (pitch);
    levelHistory.Push (level);
    brightnessHistory.Push (brightness);
    ++age;
}

void Voice::UpdateFromSpectrum (float pitch, const float* spectrum, int numBins, float binsPerHz, float gain,
                                float msPerFrame, float decay)
{
    Harmonic measured[numHarmonics];
    const float level = ::MeasureHarmonics (static_cast<float> (PitchToHz (pitch)), spectrum, numBins, binsPerHz,
                                            gain, measured);
    UpdateWithHarmonics (pitch, level, msPerFrame, measured, decay);
}

void Voice::Retrigger (float pitch, float level, float /*msPerFrame*/, const Harmonic* newHarmonics)
{
    // Under the new id (7 becomes 10007) VoderirFrame::Update treats the old voice as ended and
    // can adopt this one as a new note, since its age is 1 again.
    id = int32_t(uint32_t(id) + uint32_t(retriggerIdOffset)); // wraps instead of overflowing
    age = 0;
    note = static_cast<int32_t> (std::lround (pitch));
    strike = level;
    staccato = 0;
    pitchHistory.PushRepeated (pitch, prefilledEntries);
    levelHistory.PushRepeated (level, prefilledEntries);
    fourthHistory.PushRepeated (0.0f, prefilledEntries);
    if (newHarmonics != nullptr)
        SetHarmonics (newHarmonics);
    // Computed after SetHarmonics so that it reflects the new strike; with null harmonics the old
    // ones count. The brightness history is not prefilled, so its earlier entries survive the
    // restart.
    const float brightness = ComputeBrightness();
    pitchHistory.Push (pitch);
    levelHistory.Push (level);
    brightnessHistory.Push (brightness);
    age = 1;
}

float Voice::MeasureHarmonics (const float* spectrum, const float* spectrum2, int numBins, double binsPerHz,
                               double gain, Harmonic* out) const
{
    const auto f0 = static_cast<float> (PitchToHz (Pitch()));
    return MeasureHarmonicsOfLarger (f0, spectrum, spectrum2, numBins, binsPerHz, gain, out);
}

float Voice::ComputeBrightness() const
{
    float amplitudes[numHarmonics];
    for (int k = 0; k < numHarmonics; ++k)
        amplitudes[k] = harmonics[k].amplitude;
    return BrightnessOfHarmonics (amplitudes);
}

void Voice::SetHarmonics (const Harmonic* source)
{
    if (source != nullptr)
        std::copy (source, source + numHarmonics, harmonics);
}

// The limit itself does not match. Harmonics that were never set have frequency 0 and take part in
// the comparison.
bool Voice::HasHarmonicNear (double frequency, double tolerance) const
{
    return std::any_of (std::begin (harmonics), std::end (harmonics),
                        [=] (const Harmonic& h) { return std::fabs (h.frequency - frequency) < tolerance; });
}
