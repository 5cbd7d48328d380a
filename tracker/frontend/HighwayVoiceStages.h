#pragma once
// The voice-set operations of the expressive stage: fitting a set of voices to one spectrum of the
// hop, scoring and advancing a set on the best of the three spectra, and growing a set by one
// candidate note. They keep no state; every table they use is fixed-size, so they never allocate.
#include "modules/framework/VoderirFrame.h"
#include "tracker/frontend/FixedList.h"

#include <cfloat>
#include <cstdint>

constexpr int kHighwayRegionBins = 2048;
constexpr int kHighwayMaxFitVoices = 8;   // sets handed to the fitting never hold more
// Peak regions from this index on take no part in a set's score.
constexpr int kHighwayScoredRegions = 256;

struct HighwayPeak
{
    float frequency = 0.0f;  // Hz
    float amplitude = 0.0f;
};

// Peak lists hold at most 50 (long, medium) or 10 (short) peaks.
using HighwayPeakList = FixedList<HighwayPeak, 50>;

// Where a voice's harmonics 1..5 found their nearest peak in a spectrum, fixed by the first fit
// of the voice id in a hop.
struct VoiceAnchor
{
    int32_t id = 0;
    float distance[12] = {};
    HighwayPeak peak[12] = {};
};
// One entry per trial voice id and hop: the current voices plus at most 8 added and 48 replacing.
using AnchorMemory = FixedList<VoiceAnchor, 64>;

struct VoiceFit
{
    float fundamental[10] = {};
    HighwayPeak harmonics[kHighwayMaxFitVoices][12] = {};
    HighwayPeak anchor[kHighwayMaxFitVoices] = {};
};

struct HighwayCandidate
{
    float frequency = 0.0f;  // Hz
    int32_t unused0 = 0;
    int32_t unused1 = 0;
};
using HighwayCandidateList = FixedList<HighwayCandidate, 16>;

// Everything the hop prepared for one spectrum.
struct HighwaySpectrumInputs
{
    const float* spectrum = nullptr;       // 2048 bins are read
    const int32_t* regionMap = nullptr;    // kHighwayRegionBins entries
    const HighwayPeakList* peaks = nullptr;
    AnchorMemory* anchors = nullptr;
};

// The per-hop inputs shared by every voice-stage call of the hop. spectra is indexed by choice:
// 0 the short, 1 the medium, 2 the long spectrum.
struct HighwayHopInputs
{
    double sampleRate = 44100.0;
    HighwaySpectrumInputs spectra[3];
    int previousChoice = 0;
    float stability = 0.0f;
    HighwayPeak* anchorsOut = nullptr;     // 8 entries
};

struct HighwayScore
{
    float score = 0.0f;
    float choice = 0.0f;   // 0, 1 or 2: the spectrum that decided
};

// The spread of two positive values (the larger ratio, 1 when equal); the largest float when
// either is not positive. Inline: the fitting and the support table call it in their inner loops.
inline float HighwaySpread(float a, float b)
{
    if (!(a > 0.0f) || !(b > 0.0f))
        return FLT_MAX;
    return a > b ? a / b : b / a;
}

// A spectrum read between its two bins around position; 0 outside bins 0..2047.
float ReadSpectrumLinear(const float* spectrum, double position);

// Whether the newest pitches of a set fit on the three lowest strings (a set may hold one note per
// string below about 55).
bool HasStringRoom(const VoderirFrame::VoiceVector& voices);

// Fits voices (read only, at most 8) on one spectrum; returns the share of the spectrum's peak
// regions they explain, 0 when the fit is rejected. kind is 1 (long), 2 (medium) or 3 (short).
float FitVoiceSet(const VoderirFrame::VoiceVector& voices, const HighwaySpectrumInputs& in, double binsPerHz,
                  VoiceFit& fit, int kind);

// Scores a set and advances it in place by one hop on the spectrum that decided; (0, 0) for a
// rejected set, which may be left partly advanced.
HighwayScore EvaluateVoiceSet(VoderirFrame::VoiceVector& voices, double binsPerHz, double msPerHop,
                              const HighwayHopInputs& in);

// Adds one voice per candidate to a copy of voices and keeps the best-scoring copy in bestSet
// (untouched when no trial succeeded). Every tried candidate consumes a voice id.
HighwayScore TryAddVoice(const VoderirFrame::VoiceVector& voices, const HighwayCandidateList& candidates,
                         VoderirFrame::VoiceVector& bestSet, const HighwayHopInputs& in);
