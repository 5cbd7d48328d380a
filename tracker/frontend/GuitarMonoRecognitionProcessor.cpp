#include "tracker/frontend/GuitarMonoRecognitionProcessor.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/FixedList.h"
#include "tracker/frontend/HarmonicSalience.h"
#include "tracker/frontend/NoteStateUpdate.h"
#include "tracker/frontend/RecognizerHopSteps.h"
#include "tracker/frontend/SalienceRecordOperations.h"
#include "tracker/frontend/SpectralNoiseFloor.h"

#include <algorithm>

namespace
{
constexpr double kMonoWindowAt44k = 1152.0;
constexpr int kMonoExponent = 18;
constexpr int32_t kOnsetSpan = 10;
constexpr int kRewardedRisers = 3;
// Onset evidence growth over three hops. In white and pink noise the sharpened sums of about three
// pitches a hop grow by up to 3.5 times and the log sums of about five creep up; an attack grows
// the sharpened sum of its pitch by 2.5 to several hundred times.
constexpr float kRiserGain = 2.0f;
constexpr float kSharpOnsetGain = 2.5f;
// How far a note started after silence may be moved by its period: a little over a semitone.
constexpr float kStartReach = 0.065f;
// A sharp start leaves 61 % to 125 % of its slot's salience in the slot below, a right one at
// most 55 %.
constexpr float kStartBelowShare = 0.6f;
} // namespace

struct GuitarMonoRecognitionProcessor::Scratch
{
    float spectrum[kSalienceBins] = {};
    LogCompressedBins compressed;
    float growth[kSaliencePitches] = {};
    float onset[kSaliencePitches] = {};
    uint8_t ages[kSaliencePitches] = {};
    int32_t attributedBins[kSaliencePitches][kSalienceHarmonics] = {};
    float attributedAmplitudes[kSaliencePitches][kSalienceHarmonics] = {};
    SalienceRecord record;
    SpectralNoiseFloor noiseFloor;
};

GuitarMonoRecognitionProcessor::GuitarMonoRecognitionProcessor(int32_t /*moduleKind*/, int32_t rate)
    : sampleRate(rate), scratch(std::make_unique<Scratch>())
{
    for (int n = 0; n < 128; ++n)
        pitchGain[n] = n < 40 ? 0.7f : std::min(1.0f, 0.7f + 0.3f * float(n - 40) / 47.0f);
    SetupSpectrum(rate);
}

GuitarMonoRecognitionProcessor::~GuitarMonoRecognitionProcessor() = default;

void GuitarMonoRecognitionProcessor::SetupSpectrum(int32_t rate)
{
    sampleRate = rate;
    std::fill(std::begin(holdCounters), std::end(holdCounters), 0);
    heardLastHop = false;
    waitedNotes = 0;
    ClearHistory(rings.harmonicPowerRing);
    ClearHistory(rings.logSumRing);
    ClearHistory(rings.sharpSumRing);
    sampleCount = 0;
    scratch->noiseFloor.Reset();
    spectrum = MakeGuitarSpectrumProcessor(rate, kMonoWindowAt44k, baseRate);
}

void GuitarMonoRecognitionProcessor::GetOpenStrings(int32_t lowest, std::vector<int32_t>& notes)
{
    notes.clear();
    notes.insert(notes.end(), {lowest, 45, 50, 55, 59, 64});
}

int32_t GuitarMonoRecognitionProcessor::SetPitchGain(int32_t note, float gain)
{
    if (note >= 0 && note < 128)
        pitchGain[note] = gain;
    return note;
}

void GuitarMonoRecognitionProcessor::SetAnalysisOption(int32_t value)
{
    analysisOption = value;
    SetupSpectrum(sampleRate);
}

bool GuitarMonoRecognitionProcessor::ComputeSpectrum(const float* samples, int32_t count, float* out,
                                                     double& binWidth)
{
    const GuitarSpectrumProcessorPtr processor = spectrum;
    if (processor == nullptr || samples == nullptr || count <= 0)
        return false;
    binWidth = double(sampleRate) / double(processor->fftSize);
    sampleCount += count;
    processor->stft->Push(samples, uint32_t(count), 2.0f * inputGain);
    processor->pendingSamples += count;
    if (processor->pendingSamples < processor->hopSize)
        return false;
    processor->stft->Analyse(out, kSalienceBins);
    processor->pendingSamples = 0;
    rms = processor->stft->HistoryRMS();
    hopMs = float(sampleCount) / (float(sampleRate) / 1000.0f);
    sampleCount = 0;
    return true;
}

void OnsetEvidence(const PitchHistory& logSumRing, const PitchHistory& sharpSumRing, float* onset)
{
    std::fill(onset, onset + kSaliencePitches, 0.0f);
    FixedList<RisingNote, kTrackedPitches> risers;
    for (int32_t n = kLowestAnalysedPitch; n <= kHighestAnalysedPitch; ++n)
    {
        const float d1 = logSumRing.At(n, 0) - logSumRing.At(n, 1);
        const float d2 = logSumRing.At(n, 1) - logSumRing.At(n, 2);
        const float d3 = logSumRing.At(n, 2) - logSumRing.At(n, 3);
        // Broadband noise makes a few pitches creep up every hop; only a rise that doubles the
        // pitch's harmonic sum is a string's attack.
        if (d1 > 0.0f && d2 > 0.0f && d3 > 0.0f && logSumRing.At(n, 0) > kRiserGain * logSumRing.At(n, 3))
            risers.push_back({d1 * d2 * d3, n});
    }
    StableSortSmall(risers.begin(), risers.end(), ByRiseGreater);
    for (int32_t n = kLowestAnalysedPitch; n <= kHighestAnalysedPitch; ++n)
    {
        const float a0 = sharpSumRing.At(n, 0), a1 = sharpSumRing.At(n, 1), a2 = sharpSumRing.At(n, 2),
                    a3 = sharpSumRing.At(n, 3);
        if (a0 / a3 > kSharpOnsetGain && a2 / a3 > 1.0f && a1 / a2 > 1.0f && a0 / a1 > 1.0f)
            onset[n] += 0.5f;
    }
    for (int i = 0; i < std::min(risers.size(), kRewardedRisers); ++i)
        onset[risers[i].pitch] += 0.1f;
}

uint64_t GuitarMonoRecognitionProcessor::StartedByPeriod(uint64_t note, const SalienceRecord& record, uint8_t* ages,
                                                        const GuitarSpectrumProcessor* processor) const
{
    // Early in a note the spectrum may still read it a semitone sharp, never flat. It is moved
    // down when both the slot below holds more than 60 % of the note's salience and the newest
    // samples' period, searched a semitone either way, reads more than a quarter tone flat.
    const int32_t n = LowestNote(note);
    if (processor == nullptr || n - 1 < kLowestAnalysedPitch)
        return note;
    if (!(record.salience[n - 1] > kStartBelowShare * record.salience[n]))
        return note;
    const float period = float(sampleRate) / float(PitchToHz(double(n)));
    const float measured = HzToPitch(float(sampleRate) / RefinePeriod(processor, period, kStartReach));
    if (!(measured < float(n) - 0.25f && measured > float(n) - 1.5f))
        return note;
    ages[n - 1] = ages[n];
    return NoteBit(n - 1);
}

bool GuitarMonoRecognitionProcessor::ProcessHop(const float* samples, int32_t count, int32_t /*reserved*/,
                                                VoderirFrame& frame, HopReport& report)
{
    Scratch& w = *scratch;
    double binWidth = 0.0;
    if (!ComputeSpectrum(samples, count, w.spectrum, binWidth))
        return false;
    // The hop keeps its own reference: a set-up meanwhile cannot free the STFT under it.
    const GuitarSpectrumProcessorPtr processor = spectrum;
    float* S = w.spectrum;
    w.compressed.Reset(S); // bin 0 is never read
    S[0] = 0.0f;

    SalienceRecord& record = w.record;
    record.Reset();
    const float sensitivity = Sensitivity();
    const float* sharp = HarmonicSalience(record, S, baseRate, kMonoExponent, sensitivity * 10.0f);
    PublishLevel(record.sortedPitches.empty() ? 0.0f : record.sortedPitches[0].sum / 10.0f);

    float powerSum[kSaliencePitches] = {}, sharpSum[kSaliencePitches] = {}, logSum[kSaliencePitches] = {};
    int32_t clearPartials[kSaliencePitches] = {};
    for (int32_t n = kLowestAnalysedPitch; n <= kHighestAnalysedPitch; ++n)
        for (int h = 0; h < kSalienceHarmonics; ++h)
        {
            const int32_t b = record.harmonicBins[n][h];
            if (b <= 0 || b >= kSalienceBins)
                continue;
            powerSum[n] += S[b];
            sharpSum[n] += sharp[b];
            logSum[n] += w.compressed[b];
            clearPartials[n] += S[b] > kClearOfNoiseFloor * w.noiseFloor.At(b) ? 1 : 0;
        }
    w.noiseFloor.Push(S);
    rings.harmonicPowerRing.Push(powerSum);
    rings.logSumRing.Push(logSum);
    rings.sharpSumRing.Push(sharpSum);
    GrowthRatios(rings.harmonicPowerRing, w.growth);

    OnsetEvidence(rings.logSumRing, rings.sharpSumRing, w.onset);
    DropOnsetsOnTheNoiseFloor(w.onset, clearPartials);
    rings.onsetWeightRing.Push(w.onset);
    for (int32_t n = kLowestAnalysedPitch; n <= kHighestAnalysedPitch; ++n)
        for (int32_t back = 1; back <= kOnsetSpan; ++back)
            w.onset[n] = std::max(w.onset[n], rings.onsetWeightRing.At(n, back));
    std::copy(w.onset, w.onset + kSaliencePitches, record.pitchSupport);

    const bool quiet = record.sortedPitches.empty() || sensitivity * 10.0f > record.sortedPitches[0].sum;
    filter.Update(record, w.growth, quiet);
    uint64_t raw = 0;
    filter.BestHypothesis(0, raw, w.ages);
    filter.HoldNewNotes(raw, previousRaw, holdCounters);
    // A new note on the noise floor waits, as a held one does, and is tested again next hop.
    const uint64_t buried = NotesOnTheNoiseFloor(raw & ~previousRaw, clearPartials);
    for (int32_t n = kLowestAnalysedPitch; n <= kHighestAnalysedPitch; ++n)
        if ((buried & NoteBit(n)) != 0)
            holdCounters[n] = std::max(holdCounters[n], 1);
    const uint64_t unconfirmed = filter.UnconfirmedNotes(raw, previousRaw, holdCounters) | buried;
    // The first hop that hears a note after silence sees it through a window it fills only in
    // part, where its partials' peaks lie up to a semitone sharp: the note waits a hop.
    const bool firstHeard = raw != 0 && !heardLastHop;
    heardLastHop = raw != 0;
    const uint64_t waited = waitedNotes;
    waitedNotes = firstHeard ? raw : 0;
    const uint64_t kept = firstHeard ? 0 : WithoutHeld(raw, holdCounters);

    uint64_t final = kept;
    if (kept == 0)
    {
        if (record.firstPitch >= kLowestAnalysedPitch && (previousFinal & NoteBit(record.firstPitch)) != 0)
        {
            // The previous set sounds on with the ages it had: the empty hypothesis has none
            // for its notes, and an age of 1 would restart their voices every hop.
            final = previousFinal;
            for (int32_t n = kLowestAnalysedPitch; n <= kHighestAnalysedPitch; ++n)
                if ((previousFinal & NoteBit(n)) != 0)
                    w.ages[n] = previousAges[n];
            uint8_t& age = w.ages[LowestNote(previousFinal)];
            age = uint8_t(std::min<int>(age, 254) + 1);
        }
        else
            final = 0;
    }
    // Only a note read the same in the hop it waited: a different reading then is no sharp one.
    if (previousFinal == 0 && final != 0 && final == NoteBit(LowestNote(final)) && final == waited)
        final = StartedByPeriod(final, record, w.ages, processor.get());

    AttributeHarmonics(record, final, w.attributedBins, w.attributedAmplitudes);
    UpdateNoteStates(frame.voices, final, w.ages, binWidth, modeA, modeB, record, w.attributedAmplitudes,
                     sampleRate, processor.get());

    report.noteMask = final;
    report.reserved0 = 0;
    report.rms = rms;
    report.reserved1 = 0;
    report.hopMs = double(hopMs);
    report.changed = previousFinal != kept ? 1 : 0;
    FillCandidateSums(record, report.perNote);
    report.changePeak = 0.0f;
    // How far the notes' partials stand out of the spectrum's peaks, for a stage that takes them
    // as a hint (the polyphonic recognizer reports the same for its own set).
    report.contrast = final != 0 ? ExplainedPeakContrast(record, final) : 0.0f;

    previousFinal = final;
    // An unconfirmed or waiting note is tested again as new next hop.
    previousRaw = raw & ~unconfirmed;
    std::copy(w.ages, w.ages + kSaliencePitches, previousAges);
    CountDownHolds(holdCounters);
    return true;
}
