#include "tracker/frontend/HighwayVoiceStages.h"

#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;

int RoundedPitch(float pitch) { return static_cast<int>(std::lround(pitch)); }

// The voice lies an octave, a twelfth or two octaves over another voice of the set.
bool OverAnotherVoice(const VoderirFrame::VoiceVector& voices, const Voice& voice)
{
    for (int i = 0; i < voices.LiveCount(); ++i)
    {
        const int apart = RoundedPitch(voice.Pitch()) - RoundedPitch(voices.voices[i].Pitch());
        if (apart == 12 || apart == 19 || apart == 24)
            return true;
    }
    return false;
}
} // namespace

float ReadSpectrumLinear(const float* spectrum, double position)
{
    if (!(position >= 0.0) || position >= kHighwayRegionBins - 1)
        return 0.0f;
    const int i = static_cast<int>(position);
    const double w = position - i;
    return static_cast<float>(spectrum[i] * (1.0 - w) + spectrum[i + 1] * w);
}

bool HasStringRoom(const VoderirFrame::VoiceVector& voices)
{
    float pitches[VoderirFrame::maxVoices];
    const int n = voices.LiveCount();
    for (int i = 0; i < n; ++i)
        pitches[i] = voices.voices[i].Pitch();
    std::sort(pitches, pitches + n);
    bool held[4] = {};
    for (int i = 0; i < n; ++i)
    {
        const float p = pitches[i];
        if (p < 44.67f)
        {
            if (held[1])
                return false;
            held[1] = true;
        }
        else if (p < 49.67f)
        {
            if (!held[2])
                held[2] = true;
            else if (held[1])
                return false;
            else
                held[1] = true;  // the holder of slot 2 moves down, p takes slot 2
        }
        else if (p < 54.67f)
        {
            if (!held[3])
                held[3] = true;
            else if (!held[2])
                held[2] = true;
            else if (held[1])
                return false;
            else
                held[1] = true;
        }
    }
    return true;
}

HighwayScore EvaluateVoiceSet(VoderirFrame::VoiceVector& voices, double binsPerHz, double msPerHop,
                              const HighwayHopInputs& in)
{
    const int n = voices.LiveCount();
    if (n > kHighwayMaxFitVoices)
        return {};
    VoiceFit fits[3];
    float h[3] = {};
    float result = 0.0f;
    int choice = 0;
    bool tried3 = false;
    auto fitOn = [&](int c) { return FitVoiceSet(voices, in.spectra[c], binsPerHz, fits[c], 3 - c); };

    // A set in which a trial has just started a voice (age 0 until this evaluation advances it).
    bool starting = false, startsOverAnother = false;
    if (n > 0)
    {
        const Voice* youngest = voices.FindYoungestVoice();
        const int age = youngest != nullptr ? youngest->age : 0;
        starting = age == 0;
        startsOverAnother = starting && youngest != nullptr && OverAnotherVoice(voices, *youngest);
        if (age == 0 && !HasStringRoom(voices))
            return {};
        if (age < 10 && n == 1 && PitchToHz(std::max(0.0f, voices.voices[0].Pitch())) > 112.0)
        {
            h[0] = fitOn(0);
            tried3 = true;
            if (h[0] > 0.0f)
                result = h[0];
        }
    }
    // A start after the long spectrum decided is fitted on the medium one as well (see below),
    // unless the new voice lies an octave, a twelfth or two octaves over another: there a partial
    // of the lower voice fitted on the medium one started and kept a note of its own.
    if (in.previousChoice == 1 || n == 2 || (starting && !startsOverAnother && in.previousChoice == 2)
        || (n == 1 && (!tried3 || in.previousChoice > 0)))
    {
        h[1] = fitOn(1);
        if (h[1] > h[0])
        {
            choice = 1;
            result = h[1];
        }
    }
    // The long spectrum decides for a set that it decided for last hop, but not for a set that
    // starts a note: its window holds a new note only some 60 ms after the attack, while the medium
    // spectrum already shows it, so a start waits there for the long one and comes out late.
    if (in.previousChoice == 2 && !starting)
    {
        h[2] = fitOn(2);
        choice = 2;
        result = h[2];
    }
    else if (result == 0.0f && n >= 2)
    {
        h[2] = fitOn(2);
        if (h[2] > std::max(h[0], h[1]))
        {
            choice = 2;
            result = h[2];
        }
    }
    if (!(result > 0.0f))
        return {};

    const VoiceFit& fit = fits[choice];
    const float* picked = in.spectra[choice].spectrum;
    for (int i = 0; i < n; ++i)
    {
        Voice& v = voices.voices[i];
        const float f = fit.fundamental[i];
        const float pitch = HzToPitch(f);
        if (n == 1 && in.stability < 0.8f && static_cast<int>(std::floor(pitch + 0.5f)) != RoundedPitch(v.Pitch()))
            return {};
        v.UpdateFromSpectrum(pitch, picked, kHighwayRegionBins, static_cast<float>(binsPerHz), 1.0f,
                             static_cast<float>(msPerHop), 1.03f);
        for (int k = 1; k <= VoderirFrame::numHarmonics; ++k)
        {
            Harmonic& harmonic = v.harmonics[k - 1];
            harmonic.frequency = fit.harmonics[i][k - 1].frequency;
            harmonic.smoothedAmplitude = fit.harmonics[i][k - 1].amplitude;
            const double hz = static_cast<double>(k) * f;
            if (hz > 20000.0)
                harmonic.amplitude = 0.0f;
            else
            {
                const double position = hz * binsPerHz;
                const float s1 = ReadSpectrumLinear(in.spectra[2].spectrum, position);
                const float s2 = ReadSpectrumLinear(in.spectra[1].spectrum, position);
                harmonic.amplitude = std::max(s1 > s2 ? s1 : s2, ReadSpectrumLinear(in.spectra[0].spectrum, position));
            }
        }
        v.SetBrightness(v.ComputeBrightness());
        if (in.anchorsOut != nullptr)
            in.anchorsOut[i] = fit.anchor[i];
    }
    return {result, static_cast<float>(choice)};
}
