/*
 * Rates how well a set of sounding voices explains one magnitude spectrum, returning a positive
 * score or 0 to reject the set. FitVoiceSet starts from the voices' last pitches and has
 * FitOneVoice retune each one from the peak list, then gives peaks to the harmonics of the new
 * fundamentals, compares them with the remembered amplitudes, and scores the set by the spectral
 * regions its harmonics reach. Each stage reads what the stage before it left in fit, so their
 * order matters. The voices are only read; the anchor memory in the inputs is shared between calls
 * and grows here. After a rejection fit may be partly filled, so its content counts only with a
 * positive score.
 */
#include "tracker/frontend/HighwayPeaks.h"
#include "tracker/frontend/HighwayVoiceStages.h"

#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr int kHarmonics = VoderirFrame::numHarmonics;
constexpr float kNone = 99999.0f;
constexpr int kScoreRegions = kHighwayScoredRegions;
// The harmonics a voice's peaks are looked for at, and its new fundamental rated from.
constexpr int kRatedHarmonics = 5;

using Voice = VoderirFrame::Voice;

float VoiceHz(const Voice& v) { return static_cast<float>(PitchToHz(v.Pitch())); }
int RoundedNote(float hz) { return static_cast<int>(std::floor(HzToPitch(hz) + 0.5f)); }
float Measure(float f0, const HighwaySpectrumInputs& in, double binsPerHz)
{
    return MeasureHarmonics(f0, in.spectrum, kHighwayRegionBins, binsPerHz, 1.0, nullptr);
}

// The anchor of a voice id in this hop's memory, built on first use.
VoiceAnchor AnchorOf(const Voice& v, const HighwaySpectrumInputs& in)
{
    AnchorMemory& memory = *in.anchors;
    for (int i = memory.size() - 1; i >= 0; --i)
        if (memory[i].id == v.id)
            return memory[i];
    VoiceAnchor a;
    a.id = v.id;
    // A harmonic without a peak keeps this huge distance, which makes its rating in FitVoiceSet
    // tiny instead of needing a case of its own.
    std::fill(std::begin(a.distance), std::end(a.distance), kNone);
    const HighwayPeakList& peaks = *in.peaks;
    for (int m = 1; m <= 5; ++m)
    {
        const double target = v.harmonics[m - 1].frequency;
        if (target == 0.0 || peaks.empty())
            continue;
        int picked = -1;
        double closest = 5.0;
        for (int p = 0; p < peaks.size(); ++p)
        {
            const double d = std::fabs(peaks[p].frequency - target);
            // A peak exactly 5 Hz away can still be picked first; after that only a strictly
            // closer one replaces it, so on a tie the earlier peak stays.
            if (d > 5.0 || (picked >= 0 && d >= closest))
                continue;
            if (v.age <= 1 && PeakSupport(peaks, p, m) > 1.01f)
                continue;
            picked = p;
            closest = d;
        }
        if (picked >= 0)
        {
            a.distance[m] = static_cast<float>(closest);
            a.peak[m] = peaks[picked];
        }
    }
    memory.push_back(a);  // a full memory only forgets; the anchor is still used now
    return a;
}

// Walks the peak list for the harmonics 1..5 of voice b and returns its new fundamental (0 when
// none qualifies); anchor receives the peak it came from.
float FitOneVoice(const Voice& b, int n, const int (&overlap)[kHarmonics + 1], const HighwaySpectrumInputs& in,
                  double binsPerHz, HighwayPeak& anchor)
{
    const float f0 = VoiceHz(b);
    const float S = std::max(b.Level(), 1.0f);
    // Indexed by harmonic number, so slot 0 stays unused. The starting score is also a ceiling: a
    // peak scoring 100 or more is never stored, yet it still takes one of the two places.
    struct Entry { float score = 100.0f; HighwayPeak peak; } best[12];
    // The amplitude tolerance widens with the number of voices: 1.06 for one, about 1.09 for two.
    const float tolerance = std::pow(1.06f, std::sqrt(static_cast<float>(n)));
    int scored = 0;
    for (const HighwayPeak& p : *in.peaks)
    {
        if (!(f0 > 0.0f))
            break;
        // Only the harmonics rated below may take one of the two places: a clean pickup's 6th
        // and 7th harmonics of E4..A4 are often its loudest peaks, and taking the places
        // unrated they left the voice no fundamental. Rating them as well lost strummed
        // strings whose notes are the lowest string's upper harmonics.
        const int k = static_cast<int>(std::floor(p.frequency / f0 + 0.5f));
        if (k < 1 || k > kRatedHarmonics || overlap[k] != 0)
            continue;
        // The fundamental this peak implies. With f0 = 110 Hz, a peak at 331 Hz rounds to k = 3
        // and implies 110.33 Hz.
        const float sub = p.frequency / static_cast<float>(k);
        if (HighwaySpread(f0, sub) > 1.02f)
            continue;
        const float hf = static_cast<float>(b.harmonics[k - 1].frequency);
        const float sm = b.harmonics[k - 1].smoothedAmplitude;
        if (hf == 0.0f || sm == 0.0f)
            continue;
        if (!(std::fabs(p.frequency - hf) <= 2.0f || HighwaySpread(p.frequency, hf) <= 1.02f))
            continue;
        // From age 11 the peak must stay close to the smoothed amplitude: with one voice and sm =
        // 1, from about 0.87 to 1.06. A younger voice is still changing, so 0.5 to 2 passes.
        if (b.age >= 11 ? (sm > 1.15f * p.amplitude || p.amplitude / tolerance > sm)
                        : (sm > 2.0f * p.amplitude || sm < 0.5f * p.amplitude))
            continue;
        const float w = Measure(sub, in, binsPerHz);
        const float spread = HighwaySpread(f0, sub);
        const float score = spread * spread * HighwaySpread(S, w);
        if (score < best[k].score)
            best[k] = {score, p};
        if (++scored == 2)
            break;
    }
    float rating = 0.0f, g = 0.0f;
    // Second pass: the stored peaks compete across harmonics. A strong harmonic sum raises the
    // rating, while a shift from the old pitch or from the old level lowers it.
    for (int t = 1; t <= kRatedHarmonics; ++t)
    {
        if (b.harmonics[t - 1].frequency == 0.0 || best[t].peak.frequency == 0.0f)
            continue;
        const float candidate = best[t].peak.frequency / static_cast<float>(t);
        const float Y = Measure(candidate, in, binsPerHz);
        const float spread = HighwaySpread(candidate, f0);
        const float r = Y / (spread * spread) / HighwaySpread(Y, S);
        if (r > rating)
        {
            rating = r;
            g = candidate;
            anchor = best[t].peak;
        }
    }
    return g;
}

bool Near(float a, float b) { return std::fabs(a - b) < 20.0f; }
} // namespace

float FitVoiceSet(const VoderirFrame::VoiceVector& voices, const HighwaySpectrumInputs& in, double binsPerHz,
                  VoiceFit& fit, int kind)
{
    fit = VoiceFit{};
    const int n = voices.LiveCount();
    if (n == 0 || n > kHighwayMaxFitVoices || in.spectrum == nullptr)
        return 0.0f;
    const Voice* v = voices.voices;

    float hz[kHighwayMaxFitVoices];
    for (int l = 0; l < n; ++l)
        hz[l] = VoiceHz(v[l]);

    // Counts, for each harmonic, the clashes with voices at least as high, so the lower voice
    // gives up a shared harmonic and the higher one keeps it. With voices at 110 and 220 Hz, the
    // lower loses its 2nd and 4th harmonics and the upper loses none.
    int overlap1[kHighwayMaxFitVoices][kHarmonics + 1] = {};
    for (int l = 0; l < n; ++l)
        for (int h = 1; h <= kHarmonics; ++h)
            for (int m = 0; m < n; ++m)
                if (m != l && hz[m] >= hz[l])
                    for (int k = 1; k <= kHarmonics; ++k)
                    {
                        const float a = h * hz[l], b = k * hz[m];
                        if (HighwaySpread(a, b) < 1.02f || Near(a, b))
                            ++overlap1[l][h];
                    }

    VoiceAnchor anchors[kHighwayMaxFitVoices];
    for (int l = 0; l < n; ++l)
        anchors[l] = AnchorOf(v[l], in);

    float freq[kHighwayMaxFitVoices];
    std::copy(hz, hz + n, freq);
    bool fitted[kHighwayMaxFitVoices] = {};
    for (int round = 0; round < n; ++round)
    {
        // Takes the unfitted voice with the clearest harmonic: far from the others' first three
        // harmonics and close to its anchor peak. The b < 0 test accepts the first candidate
        // whatever its rating, so b is a valid index afterwards.
        int b = -1;
        float bestRating = 0.0f;
        for (int l = 0; l < n; ++l)
        {
            if (fitted[l])
                continue;
            for (int h = 1; h <= 5; ++h)
            {
                float nearest = kNone;
                for (int u = 0; u < n; ++u)
                    if (u != l)
                        for (int P = 1; P <= 3; ++P)
                            nearest = std::min(nearest, HighwaySpread(h * freq[l], P * hz[u]));
                const float rating = nearest / anchors[l].distance[h];
                if (b < 0 || rating > bestRating)
                {
                    b = l;
                    bestRating = rating;
                }
            }
        }
        fitted[b] = true;
        const float g = FitOneVoice(v[b], n, overlap1[b], in, binsPerHz, fit.anchor[b]);
        // One voice without a fundamental rejects the whole set.
        if (!(g > 0.0f))
            return 0.0f;
        fit.fundamental[b] = g;
        freq[b] = g;
    }

    const float* f = fit.fundamental;
    // Voices that started on different notes may have been pulled onto the same one; such a set
    // would count one note twice.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (RoundedNote(f[i]) == RoundedNote(f[j]))
                return 0.0f;

    // The overlaps are counted again because the fundamentals have moved, this time by the 20 Hz
    // limit alone.
    int overlap2[kHighwayMaxFitVoices][kHarmonics + 1] = {};
    for (int i = 0; i < n; ++i)
        for (int h = 1; h <= kHarmonics; ++h)
            for (int j = 0; j < n; ++j)
                if (j != i && f[j] >= f[i])
                    for (int k = 1; k <= kHarmonics; ++k)
                        if (Near(h * f[i], k * f[j]))
                            ++overlap2[i][h];

    for (int i = 0; i < n; ++i)
    {
        int kept[kHarmonics + 1];
        float closest[kHarmonics + 1];
        std::fill(std::begin(kept), std::end(kept), -1);
        std::fill(std::begin(closest), std::end(closest), 9999.0f);
        const HighwayPeakList& peaks = *in.peaks;
        for (int p = 0; p < peaks.size(); ++p)
        {
            const int k = static_cast<int>(std::floor(peaks[p].frequency / f[i] + 0.5f));
            if (k < 1 || k > kHarmonics)
                continue;
            // The error is measured at the fundamental, so the 2 Hz limit below allows 2k Hz at
            // the peak itself. With f = 82 Hz, a peak at 419 Hz is 9 Hz from the 5th harmonic but
            // only 1.8 Hz off here, and passes.
            const float d = std::fabs(peaks[p].frequency / static_cast<float>(k) - f[i]);
            if (d < closest[k])
            {
                closest[k] = d;
                kept[k] = p;
            }
        }
        bool any = false;
        for (int k = 1; k <= kHarmonics; ++k)
        {
            // Skipped harmonics keep their cleared entry, whose zero amplitude leaves them out of
            // the amplitude test below.
            if (kept[k] < 0 || overlap2[i][k] != 0)
                continue;
            const HighwayPeak& p = peaks[kept[k]];
            if (closest[k] < 2.0f || HighwaySpread(p.frequency, k * f[i]) < 1.02f)
            {
                fit.harmonics[i][k - 1] = p;
                any = true;
            }
        }
        if (!any)
            return 0.0f;
    }

    // EvaluateVoiceSet passes kind 1 for spectra[2], the long spectrum, where a voice counts as
    // young for longer.
    const int youngLimit = kind == 1 ? 12 : 6;
    const float allowed = std::pow(1.18f, std::sqrt(static_cast<float>(n)));
    for (int l = 0; l < n; ++l)
    {
        int tested = 0, good = 0;
        for (int m = 1; m <= kHarmonics; ++m)
        {
            const float h = fit.harmonics[l][m - 1].amplitude;
            const float s = v[l].harmonics[m - 1].smoothedAmplitude;
            if (h == 0.0f || s == 0.0f)
                continue;
            bool shared = false;
            for (int u = 0; u < n && !shared; ++u)
                if (u != l && f[u] >= f[l])
                    for (int P = 1; P <= 3; ++P)
                        shared = shared || Near(m * f[l], P * f[u]);
            if (shared)
                continue;
            ++tested;
            // A young voice may grow freely: with s = 0.2 and h = 0.5 the reference becomes 0.5,
            // so only a fall counts against it.
            const float o = v[l].age < youngLimit ? std::max(s, h) : s;
            const float tf = HighwaySpread(static_cast<float>(v[l].harmonics[m - 1].frequency),
                                           fit.harmonics[l][m - 1].frequency);
            if (allowed > tf * HighwaySpread(o, h))
                ++good;
        }
        // About a tenth of the tested harmonics must agree, and at least one: 14 tested need 1, 15
        // need 2. A voice with nothing to test therefore fails the set.
        const int needed = std::max(1, static_cast<int>(std::floor(0.1f * tested + 0.5f)));
        if (good < needed)
            return 0.0f;
    }

    float regionPeak[kScoreRegions] = {};
    for (int i = 0; i < n; ++i)
    {
        // Updating a copy lets the harmonics be measured at the fitted pitch without changing the
        // caller's voice.
        Voice copy = v[i];
        copy.Update(HzToPitch(f[i]), 10.0f, 1.0f, 6.0f);
        Harmonic measured[kHarmonics];
        copy.MeasureHarmonics(in.spectrum, nullptr, kHighwayRegionBins, binsPerHz, 1.0, measured);
        for (const Harmonic& h : measured)
        {
            const double position = std::floor(h.frequency * binsPerHz + 0.5);
            // Written as a negated range test so that NaN is rejected too, before the cast to an
            // index.
            if (!(position >= 0.0 && position < kHighwayRegionBins))
                continue;
            const int region = in.regionMap[static_cast<int>(position)];
            // Only the loudest harmonic of a region counts, whichever voice it belongs to, so
            // voices that share regions gain little from each other.
            if (region >= 0 && region < kScoreRegions)
                regionPeak[region] = std::max(regionPeak[region], h.amplitude);
        }
    }
    float score = 0.0f;
    // The square root favours breadth over loudness: one region at 4 adds 2, four regions at 1 add
    // 4.
    for (float a : regionPeak)
        score += std::sqrt(a);
    return std::isfinite(score) ? score : 0.0f;
}
