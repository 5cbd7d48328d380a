/*
 * Turns a stream of guitar samples into a set of sounding notes per hop, with voice states and a
 * report. ProcessHop gathers samples until a hop is due, then sums each pitch's partials into
 * history rings, derives onset weights from them and lets the filter propose a raw note set. That
 * set is narrowed in stages: lowest open string, contrast, noise floor, holds, onset gate and
 * sub-harmonics. The stages judge new notes against earlier hops through the mask and change rings
 * and previousRawMask, so the mask and previousRawMask are stored only at the end of a hop.
 */
#include "tracker/frontend/GuitarRecognitionProcessor7.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/HarmonicSalience.h"
#include "tracker/frontend/Hypothesis.h"
#include "tracker/frontend/NoteStateUpdate.h"
#include "tracker/frontend/RecognizerHopSteps.h"
#include "tracker/frontend/SalienceRecordOperations.h"
#include "tracker/frontend/SpectralNoiseFloor.h"
#include "tracker/frontend/SpectralUtilities.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPolyWindowAt44k = 2048.0;
constexpr double kShortWindowAt44k = 1024.0;
constexpr float kPolyInputGain = 0.33f;
constexpr int kPolyExponent = 8;
constexpr float kContrastGate = 0.55f;
constexpr float kHoldFactor = 0.95f;
constexpr float kChangeDecay = 0.92f;
constexpr float kQuietOnsetThreshold = 0.0272f;
constexpr float kOnsetThreshold = 0.0204f;

float PolyphonicLevel(const SalienceRecord& record)
{
    // The level is the strongest pitch's sum, scaled up where fewer than 11 harmonics fit below 5
    // kHz. Pitch 76 (659 Hz) has room for 7, so its sum is multiplied by 11/7 and by 0.7 + 0.3 *
    // 36/47 = 0.93, then divided by 10; pitch 40 has all 11 and gets 0.7 / 10.
    if (record.sortedPitches.empty())
        return 0.0f;
    const float v = record.sortedPitches[0].sum;
    const int32_t p = record.sortedPitches[0].pitch;
    const int harmonics = std::max(1, std::min(int(5000.0 / PitchToHz(p)), 11));
    return (11.0f / float(harmonics)) * (0.7f + 0.3f * float(p - 40) / 47.0f) * v / 10.0f;
}
} // namespace

// Most members are rewritten each hop, but held, previousHeld, noiseFloor and continuity carry
// state from one hop to the next and must not be cleared with the rest.
struct GuitarRecognitionProcessor7::Scratch
{
    float spectrum[kSalienceBins] = {};
    float root[kSalienceBins] = {};
    LogCompressedBins compressed;
    float held[kSalienceBins] = {};
    float previousHeld[kSalienceBins] = {};
    float growth[kSaliencePitches] = {};
    float weights[kSaliencePitches] = {};
    uint8_t ages[kSaliencePitches] = {};
    int32_t attributedBins[kSaliencePitches][kSalienceHarmonics] = {};
    float attributedAmplitudes[kSaliencePitches][kSalienceHarmonics] = {};
    SalienceRecord record;
    SpectralNoiseFloor noiseFloor;
    NoteContinuity continuity;
};

bool IsSingleNoteContinuation(uint64_t noteSet, uint64_t mask)
{
    // Comparing whole masks means a chord in mask never matches, even if it contains the note. An
    // empty noteSet is no continuation either.
    return NoteCount(noteSet) == 1 && (mask == noteSet || mask == (noteSet >> 1) || mask == (noteSet << 1));
}

bool OnsetGateOpens(float contrast, float change, bool quietPast)
{
    // With contrast 0.4 and change 0.02 the product is 0.16 * 0.141 = 0.0226: enough while notes
    // sounded recently, too little after silence. A NaN keeps the gate shut.
    return contrast * contrast * std::sqrt(change) > (quietPast ? kQuietOnsetThreshold : kOnsetThreshold);
}

// The filter receives *this before the members declared after it are initialised, so its
// constructor must not read them. SetupSpectrum needs scratch and therefore runs in the body.
GuitarRecognitionProcessor7::GuitarRecognitionProcessor7(const GuitarTuning& guitarTuning, int32_t rate)
    : tuning(guitarTuning), filter(*this, guitarTuning), sampleRate(rate), scratch(std::make_unique<Scratch>())
{
    SetupSpectrum(rate);
}

// Defined here because unique_ptr can only delete Scratch where the type is complete.
GuitarRecognitionProcessor7::~GuitarRecognitionProcessor7() = default;

void GuitarRecognitionProcessor7::SetupSpectrum(int32_t rate)
{
    sampleRate = rate;
    std::fill(std::begin(riseCountdown), std::end(riseCountdown), 0);
    std::fill(std::begin(onsetCountdown), std::end(onsetCountdown), 0);
    std::fill(std::begin(holdCounters), std::end(holdCounters), 0);
    for (PitchHistory* ring : {&logSumRing, &rootSumRing, &harmonicPowerRing, &sharpSumRing, &valleySumRing})
        ClearHistory(*ring);
    scratch->noiseFloor.Reset();
    scratch->continuity.Reset();
    spectrum = MakeGuitarSpectrumProcessor(rate, maxNotes == 1 ? kShortWindowAt44k : kPolyWindowAt44k, baseRate);
}

void GuitarRecognitionProcessor7::PushMask(uint64_t mask)
{
    maskPosition = Index(maskPosition + 1, kMaskRingSize);
    maskRing[maskPosition] = mask;
}

uint64_t GuitarRecognitionProcessor7::ContrastGate(uint64_t raw, float contrast)
{
    // Written as a negated comparison so that a NaN returns raw untouched.
    if (!(contrast <= kContrastGate))
        return raw;
    // ProcessHop calls this before PushMask, so the union covers the six hops before the current
    // one. After six silent hops it is empty, and a poor contrast then removes every note.
    uint64_t recent = 0;
    for (int k = 0; k <= 5; ++k)
        recent |= MaskAgo(k);
    // The filter's own hypotheses are narrowed too, otherwise the notes removed from raw would
    // live on in its block.
    HypothesisBlock& block = filter.Block();
    for (int i = 0; i < block.count; ++i)
        block.hypotheses[i].Narrow(recent);
    return raw & recent;
}

void GuitarRecognitionProcessor7::PushChange(float value)
{
    changePosition = Index(changePosition + 1, kChangeRingSize);
    changeRing[changePosition] = value;
}

bool GuitarRecognitionProcessor7::ProcessHop(const float* samples, int32_t count, int32_t /*reserved*/,
                                             VoderirFrame& frame, HopReport& report)
{
    if (sampleRate == 0)
        return false;
    // The local pointer keeps the front end alive for the whole hop even if SetupSpectrum replaces
    // the member meanwhile.
    const GuitarSpectrumProcessorPtr processor = spectrum;
    if (processor == nullptr || samples == nullptr || count <= 0)
        return false;
    processor->analysisSamples += count;
    processor->stft->Push(samples, uint32_t(count), kPolyInputGain);
    processor->pendingSamples += count;
    if (processor->pendingSamples < processor->hopSize)
        return false;

    Scratch& w = *scratch;
    float* S = w.spectrum;
    processor->stft->Analyse(S, kSalienceBins);
    processor->pendingSamples = 0;
    const int32_t analysed = processor->analysisSamples;
    processor->analysisSamples = 0;
    if (analysed == 0)
        return false;
    rms = processor->stft->HistoryRMS();
    // The real number of samples since the last analysis counts, not the nominal hop: 256 samples
    // at 44100 Hz give 5.8 ms.
    hopMs = float(analysed) / (float(sampleRate) / 1000.0f);
    const double binWidth = double(sampleRate) / double(processor->fftSize);

    for (int i = 0; i < kSalienceBins; ++i)
        w.root[i] = std::copysign(std::sqrt(std::fabs(S[i])), S[i]);
    w.compressed.Reset(S); // bin 0 is never read
    S[0] = w.root[0] = 0.0f;

    SalienceRecord& record = w.record;
    record.Reset();
    HarmonicSalience(record, S, baseRate, kPolyExponent, Sensitivity() * 10.0f);
    const int candidateCount = std::min(int(record.candidates.size()), kMaxHopCandidates);
    PublishLevel(PolyphonicLevel(record));

    float logSum[kSaliencePitches] = {}, rootSum[kSaliencePitches] = {}, powerSum[kSaliencePitches] = {},
          sharpSum[kSaliencePitches] = {}, valleySum[kSaliencePitches] = {};
    int32_t clearPartials[kSaliencePitches] = {};
    // Bins beyond the spectrum become 0, which the loop below treats as no partial.
    auto binOf = [&](int32_t p, int h) {
        const int32_t b = HarmonicBinOf(record, p, h);
        return b < kSalienceBins ? b : 0;
    };
    for (int32_t p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
        for (int h = 1; h < kSalienceHarmonics; ++h)
        {
            const int32_t b = binOf(p, h);
            if (b <= 0)
                continue;
            logSum[p] += w.compressed[b];
            rootSum[p] += w.root[b];
            powerSum[p] += S[b];
            sharpSum[p] += record.sharpSpectrum[b];
            // The noise floor is read before this hop's spectrum is pushed into it, so a fresh
            // attack does not raise the threshold it is measured against.
            clearPartials[p] += S[b] > kClearOfNoiseFloor * w.noiseFloor.At(b) ? 1 : 0;
            const int32_t below = binOf(p, h - 1), above = h + 1 < kSalienceHarmonics ? binOf(p, h + 1) : 0;
            // The smallest of three neighbouring partials counts, so a lone peak adds little:
            // roots of 0.9, 0.1 and 0.8 add 0.1.
            if (below > 0 && above > 0)
                valleySum[p] += std::min({w.root[below], w.root[b], w.root[above]});
        }
    w.noiseFloor.Push(S);
    logSumRing.Push(logSum);
    rootSumRing.Push(rootSum);
    harmonicPowerRing.Push(powerSum);
    sharpSumRing.Push(sharpSum);
    valleySumRing.Push(valleySum);
    GrowthRatios(harmonicPowerRing, w.growth);
    std::copy(w.growth, w.growth + kSaliencePitches, w.continuity.growth);

    float* W = w.weights;
    int32_t countdownBefore[kSaliencePitches];
    // Copied before ComputeOnsetWeights so that CountHopsSincePluck can compare the countdowns
    // from before and after it.
    std::copy(std::begin(onsetCountdown), std::end(onsetCountdown), countdownBefore);
    ComputeOnsetWeights(*this, record, W);
    CountHopsSincePluck(countdownBefore, onsetCountdown, w.continuity.hopsSincePluck);
    DropOnsetsOnTheNoiseFloor(W, clearPartials);
    onsetWeightRing.Push(W);
    std::copy(W, W + kSaliencePitches, record.pitchSupport);

    // This hop's change is pushed only further down, so the gate is the largest of the ten values
    // up to the previous hop.
    float changeGate = ChangeAgo(0);
    for (int k = 1; k < 10; ++k)
        changeGate = std::max(changeGate, ChangeAgo(k));

    filter.Update(record, record.candidates.data(), candidateCount, w.growth, maxNotes, changeGate);
    uint64_t raw = 0;
    filter.BestHypothesis(raw, w.ages);

    const int lowestOpen = tuning.LowestNote();
    // Clears the lowest set bit until the lowest note is playable: with a lowest open string of
    // 40, notes 38 and 45 become 45 alone.
    while (raw != 0 && LowestNote(raw) < lowestOpen)
        raw &= raw - 1;
    report.searchMask = raw;

    // The contrast of a note set is asked for up to three times a hop, mostly of one set, while
    // the record stays as it is: it is worked out once per set.
    bool contrastKnown = false;
    // The empty set is a valid query and equals this initial value, hence the separate
    // contrastKnown flag.
    uint64_t contrastSet = 0;
    float contrastValue = 0.0f;
    const auto contrastOf = [&](uint64_t set) {
        if (!contrastKnown || set != contrastSet)
        {
            contrastValue = ExplainedPeakContrast(record, set);
            contrastSet = set;
            contrastKnown = true;
        }
        return contrastValue;
    };
    raw = ContrastGate(raw, contrastOf(raw));
    report.gatedMask = raw;

    const bool continuation = IsSingleNoteContinuation(raw, previousRawMask);
    filter.HoldNewNotes(raw, previousRawMask, holdCounters, continuation);
    // A new note on the noise floor stays out, and is new again next hop.
    const uint64_t buried = NotesOnTheNoiseFloor(raw & ~previousRawMask, clearPartials);
    raw &= ~buried;
    int32_t fresh[kHypothesisNotes];
    const int freshCount = std::min(ListNotesAscending(raw & ~previousRawMask, fresh, kHypothesisNotes),
                                    kHypothesisNotes);
    // A middling onset weight lengthens the hold: 0.5 gives floor(2.5) - 1 = 1 more hop, 0.7 gives
    // floor(1.93) - 1 = 0. Weights under 0.5 add nothing here, which also keeps zero out of the
    // division.
    for (int i = 0; i < freshCount; ++i)
        if (W[fresh[i]] >= 0.5f)
            holdCounters[fresh[i]] += int32_t(std::floor(1.0f / W[fresh[i]] + 0.5f)) - 1;

    const uint64_t lastFinal = MaskAgo(0);
    const bool continuesLast = IsSingleNoteContinuation(raw, lastFinal);
    // A single note that stays or moves by a semitone skips the holds, so a bend or fret change is
    // not interrupted.
    uint64_t final = continuesLast ? raw : WithoutHeld(raw, holdCounters);
    report.unheldMask = final;

    PeakHold(record.magnitude, w.held, kSalienceBins, kHoldFactor);
    const float change = SpectralDistance(w.held, w.previousHeld, kSalienceBins);
    // A peak fades by 8 % a hop instead of vanishing: after a change of 1.0 the ring reads at
    // least 0.92, then 0.846, so the gates below and in later hops still see the attack.
    PushChange(std::max(kChangeDecay * ChangeAgo(0), change));
    std::copy(w.held, w.held + kSalienceBins, w.previousHeld);

    if (!IsSingleNoteContinuation(final, lastFinal))
    {
        const float x = contrastOf(final);
        // The three newest values are left out, so a jump in the spectrum helps a new set through
        // only from three hops later.
        float z = ChangeAgo(3);
        for (int k = 4; k <= 9; ++k)
            z = std::max(z, ChangeAgo(k));
        bool quietPast = true;
        for (int k = 0; k <= 9; ++k)
            quietPast = quietPast && MaskAgo(k) == 0;
        // A shut gate blocks new notes but does not bring back ended ones: with 40 and 47 before
        // and 47 and 52 now, only 47 remains.
        if (!OnsetGateOpens(x, z, quietPast))
            final &= lastFinal;
    }

    // A new note under a sounding one whose partials are all that note's is its sub-harmonic.
    final &= ~SubharmonicGhosts(record, w.root, final & ~lastFinal, final);

    // Uses raw rather than final, so notes still held or stopped by the onset gate take their
    // share of the partials too.
    AttributeHarmonics(record, raw, w.attributedBins, w.attributedAmplitudes);

    report.noteMask = final;
    report.reserved0 = 0;
    report.rms = rms;
    report.reserved1 = 0;
    report.hopMs = double(hopMs);
    report.changed = final != lastFinal ? 1 : 0;
    FillCandidateSums(record, report.perNote);
    report.changePeak = ChangeAgo(0);
    report.contrast = contrastOf(final);

    UpdateNoteStates(frame.voices, final, w.ages, binWidth, modeA, modeB, record, w.attributedAmplitudes,
                     sampleRate, processor.get(), &w.continuity);
    // Held-over notes join the reported mask only; the mask ring, the changed flag and the
    // contrast go by final.
    report.noteMask |= w.continuity.heldOver;
    // Pushed last, since MaskAgo(0) has to mean the previous hop everywhere above.
    PushMask(final);
    // Notes under a hold stay in this mask, so they do not count as new again next hop.
    previousRawMask = raw;
    CountDownHolds(holdCounters);
    return true;
}
