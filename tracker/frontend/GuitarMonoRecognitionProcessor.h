#pragma once

#include "tracker/frontend/GuitarSpectrumProcessor.h"
#include "tracker/frontend/MonophonicFilter.h"
#include "tracker/frontend/RecognitionProcessor.h"
#include "tracker/frontend/TemporalTracking.h"

#include <cstdint>
#include <memory>
#include <vector>

// The monophonic guitar recognizer: one note at a time, with bends and fret changes. Build and
// set it up off the hop thread; ProcessHop allocates nothing.
class GuitarMonoRecognitionProcessor : public TemporalTracking, public RecognitionProcessor
{
public:
    // moduleKind is accepted for the callers' sake and has no effect.
    GuitarMonoRecognitionProcessor(int32_t moduleKind, int32_t sampleRate);
    ~GuitarMonoRecognitionProcessor() override;

    bool ProcessHop(const float* samples, int32_t count, int32_t reserved, VoderirFrame& frame,
                    HopReport& report) override;
    float GetNoteValue(int32_t) override { return 0.0f; }
    float GetDecayingValue() override { return 0.0f; }

    // Pushes samples; true with a fresh 1024-bin spectrum when a hop is due.
    virtual bool ComputeSpectrum(const float* samples, int32_t count, float* spectrum, double& binWidth);
    virtual void GetOpenStrings(int32_t lowest, std::vector<int32_t>& notes);
    virtual int32_t SetPitchGain(int32_t note, float gain);
    virtual void SetInputGain(float gain) { inputGain = gain; }
    virtual void SetSpareCount(int32_t value) { spareCount = value; }
    virtual void SetAnalysisOption(int32_t value);
    virtual void Reserved20() {}
    virtual void SetSpareFlag(bool value) { spareFlag = value; }

    // Builds the spectrum front end for a rate (none outside the 44.1 and 48 kHz families) and
    // clears the hold counters and the rings.
    void SetupSpectrum(int32_t sampleRate);

    int32_t BaseRate() const { return baseRate; }
    const GuitarSpectrumProcessor* SpectrumProcessor() const { return spectrum.get(); }
    const int32_t* HoldCounters() const { return holdCounters; }
    const MonophonicFilter& Filter() const { return filter; }

    // The per-pitch histories of this recognizer (the base part stays unused).
    struct Histories
    {
        PitchHistory harmonicPowerRing;
        PitchHistory logSumRing;
        PitchHistory sharpSumRing;
        PitchHistory onsetWeightRing;
    };
    const Histories& Rings() const { return rings; }

private:
    float inputGain = 0.33f;
    int32_t sampleRate;
    int32_t baseRate = 0;
    GuitarSpectrumProcessorPtr spectrum;
    float rms = 0.0f;
    float hopMs = 5.8f;
    int32_t sampleCount = 0;
    float pitchGain[128] = {};
    int32_t spareCount = 3;
    int32_t analysisOption = 6;
    bool spareFlag = true;
    MonophonicFilter filter;

    Histories rings;
    uint64_t previousFinal = 0;
    uint64_t previousRaw = 0;
    bool heardLastHop = false; // the last hop's best hypothesis held a note
    uint64_t waitedNotes = 0;  // the notes that waited in the last hop
    uint8_t previousAges[kSaliencePitches] = {}; // the note ages handed on in the last hop
    int32_t holdCounters[kSaliencePitches] = {};

    // The single note of a start after silence, moved a semitone down where the salience below
    // and the newest samples' period say so.
    uint64_t StartedByPeriod(uint64_t note, const SalienceRecord& record, uint8_t* ages,
                             const GuitarSpectrumProcessor* processor) const;

    // One hop's working state, kept so that a hop allocates nothing and stays off the stack.
    struct Scratch;
    std::unique_ptr<Scratch> scratch;
};

// The monophonic onset weights of one hop (92 entries by MIDI note, 28..91 written, the rest 0):
// 0.5 for a sharp sum that rose over three hops by more than 20 %, plus 0.1 for the three
// pitches whose log sums rose most steadily over three hops (equal rises by ascending pitch).
void OnsetEvidence(const PitchHistory& logSumRing, const PitchHistory& sharpSumRing, float* onset);
