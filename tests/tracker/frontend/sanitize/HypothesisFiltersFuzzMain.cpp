// Seeded hostile hops through both hypothesis filters: spectra and record values with NaN,
// infinity, zeros, denormals and huge numbers, random growth, gates and candidate lists (pitches
// outside the analysed range included). Every frame and block must keep at least one
// hypothesis of at most six notes. Usage: hypothesis_filters_fuzz_asan <hops> <seed>
#include "tracker/frontend/HarmonicSalience.h"
#include "tracker/frontend/MonophonicFilter.h"
#include "tracker/frontend/NonRealTimeFilter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>

namespace
{
// Runs a MonophonicFilter and a NonRealTimeFilter over the same random salience record, hop after
// hop, and checks the size of each hypothesis list and note set they give. Hostile draws every
// random value from one generator, so the same build replays a run from its hop count and seed.
// The filters and the tracking rings live through the whole run, so bad values from one hop can
// still act in later ones. The record is reset, analysed from a new spectrum and only then
// spoiled. main stops with exit code 1 at the first hop that breaks a rule.
struct Hostile
{
    std::mt19937 rng;
    explicit Hostile(unsigned seed) : rng(seed) {}

    // Seven of the twelve draws give a special value and the other five an ordinary one between 0
    // and twice typical. 3.0e38 lies just under the largest float, so doubling it overflows;
    // 1.0e-40 lies below the smallest normal float.
    float Value(float typical)
    {
        switch (rng() % 12)
        {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return 0.0f;
        case 4: return 3.0e38f;
        case 5: return 1.0e-40f;
        case 6: return -typical;
        default: return typical * std::uniform_real_distribution<float>(0.0f, 2.0f)(rng);
        }
    }

    // A plain value most of the time, a hostile one now and then.
    float Mostly(float typical)
    {
        // Value itself returns an ordinary number in five of twelve draws, so about 7 in 96
        // results are special.
        return rng() % 8 == 0 ? Value(typical) : typical * std::uniform_real_distribution<float>(0.0f, 2.0f)(rng);
    }
};

void Spoil(Hostile& h, float* values, int n, float typical)
{
    // Elements not drawn keep what the caller put there, so real analysis results and bad values
    // stand side by side.
    for (int i = 0; i < n; ++i)
        if (h.rng() % 6 == 0)
            values[i] = h.Value(typical);
}

bool Check(const Hypothesis* hypotheses, int count, int limit, const char* what, int hop)
{
    // Tested before the loop, because a count above limit would make the loop read past the array.
    if (count < 1 || count > limit)
    {
        std::fprintf(stderr, "%s of hop %d holds %d hypotheses\n", what, hop, count);
        return false;
    }
    for (int i = 0; i < count; ++i)
        if (NoteCount(hypotheses[i].noteMask) > kHypothesisNotes)
        {
            std::fprintf(stderr, "%s of hop %d holds a set of more than six notes\n", what, hop);
            return false;
        }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const int hops = argc > 1 ? std::atoi(argv[1]) : 4000;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 1u;
    Hostile h(seed);

    // Built before the filter that is constructed on it and destroyed after it, since locals go in
    // reverse order.
    auto tracking = std::make_unique<TemporalTracking>();
    auto mono = std::make_unique<MonophonicFilter>();
    auto poly = std::make_unique<NonRealTimeFilter>(*tracking, GuitarTuning::Standard());
    auto record = std::make_unique<SalienceRecord>();
    float spectrum[kSalienceBins];
    float growth[kSaliencePitches];
    float column[kSaliencePitches];
    float weights[kSaliencePitches];

    for (int hop = 0; hop < hops; ++hop)
    {
        // A few strong partials over a floor, then spoiled bins.
        const int style = int(h.rng() % 4);
        for (float& s : spectrum)
            s = style == 0 ? 0.0f : h.Mostly(style == 3 ? 1.0e-8f : 0.01f);
        // Draws may hit the same bin, so there are at most twelve partials. In style 0 they are
        // the only bins that can differ from zero.
        for (int k = 0; k < 12; ++k)
            spectrum[h.rng() % kSalienceBins] = h.Mostly(50.0f);
        if (style != 0)
            Spoil(h, spectrum, kSalienceBins, 1.0f);
        // Comes after the spoiling, so the analysis is given exactly zero in bin 0.
        spectrum[0] = 0.0f;

        record->Reset();
        const int rate = h.rng() % 2 ? 44100 : 48000;
        HarmonicSalience(*record, spectrum, rate, h.rng() % 2 ? 18 : 8, h.Mostly(1.5f));
        // Values the later stages read, spoiled after the analysis.
        Spoil(h, record->rawSums, kSaliencePitches, 1.0f);
        Spoil(h, record->pitchSums, kSaliencePitches, 1.0f);
        Spoil(h, record->pitchSupport, kSaliencePitches, 0.5f);
        // The two-dimensional array is passed as one flat run of pitches times harmonics.
        Spoil(h, &record->cappedValues[0][0], kSaliencePitches * kSalienceHarmonics, 1.0f);
        Spoil(h, &record->harmonicValues[0][0], kSaliencePitches * kSalienceHarmonics, 1.0f);
        Spoil(h, record->noiseFloor, kSalienceBins, 0.1f);
        Spoil(h, record->sharpSpectrum, kSalienceBins, 1.0f);
        if (h.rng() % 5 == 0)
            record->peakTotal = h.Value(10.0f);
        // Gives first pitches from -10 to 109.
        if (h.rng() % 7 == 0)
            record->firstPitch = int32_t(h.rng() % 120) - 10;
        // Only the sums change and the entries keep their places, so the list need not be ordered
        // by sum any more.
        for (PitchSum& entry : record->sortedPitches)
            if (h.rng() % 10 == 0)
                entry.sum = h.Value(1.0f);

        for (float& v : column)
            v = h.Mostly(1.0f);
        tracking->logSumRing.Push(column);
        tracking->rootSumRing.Push(column);
        tracking->sharpSumRing.Push(column);
        tracking->harmonicPowerRing.Push(column);
        ComputeOnsetWeights(*tracking, *record, weights);
        for (float& g : growth)
            g = h.Mostly(1.0f);

        PitchSum candidates[kMaxHopCandidates];
        // The extra 1 lets both an empty and a completely full list occur.
        const int count = int(h.rng() % (kMaxHopCandidates + 1));
        // Pitches run from -4 to 95.
        for (int i = 0; i < count; ++i)
            candidates[i] = {h.Mostly(1.0f), int32_t(h.rng() % 100) - 4};

        mono->Update(*record, growth, h.rng() % 3 == 0);
        poly->Update(*record, candidates, count, growth, int32_t(h.rng() % 9) - 1, h.Mostly(0.01f));

        uint64_t mask = 0;
        uint8_t ages[kSaliencePitches] = {};
        mono->BestHypothesis(int32_t(h.rng() % 60) - 5, mask, ages);
        poly->BestHypothesis(mask, ages);
        int32_t holds[kSaliencePitches] = {};
        // The second mask is empty or the found set moved down by one bit, so the two sets usually
        // differ.
        poly->HoldNewNotes(mask, h.rng() % 2 ? 0 : mask >> 1, holds, h.rng() % 2 == 0);

        const HypothesisFrame& frame = mono->Frame(0);
        const HypothesisBlock& block = poly->Block();
        if (!Check(frame.hypotheses, frame.count, kFrameHypotheses, "monophonic frame", hop)
            || !Check(block.hypotheses, block.count, kBlockHypotheses, "block", hop))
            return 1;
    }
    std::printf("%d hostile hops through both filters\n", hops);
    return 0;
}
