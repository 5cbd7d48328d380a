/*
 * Tracks the sounding voices hop by hop by scoring small changes to the current set and keeping
 * the best one. ProcessAudio drives each hop: it maps the three spectra into regions, stores the
 * medium one, updates the stability value and the peak lists, and only then calls Search, which
 * reads all of these. Faded voices are removed afterwards, note levels are remembered and strings
 * assigned. The voices in outputFrame persist between hops and are the starting point of the next
 * search, so whatever a hop leaves there shapes the following one.
 */
#include "tracker/frontend/HighwayTrackerModule.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "render/Texture.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/frontend/HighwayHopRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
using Voice = VoderirFrame::Voice;
using VoiceVector = VoderirFrame::VoiceVector;

// With 4096 bins per sample rate, bins 3 to 510 span about 35 to 5977 Hz at 48 kHz. Both
// neighbours of a bin are read, so the first bin must stay above 0.
constexpr int kPeakFirstBin = 3;
constexpr int kPeakLastBin = 510;
constexpr int kCheckedPeaks = 50;
constexpr int kShortPeaks = 10;
constexpr int kYoungAge = 9;
constexpr int kYoungCandidates = 8;
constexpr int kStabilityWindow = 20;

// Values too large for the conversion, and NaN, become -1, which the note range test in
// ProcessAudio then rejects.
int RoundNearest(float x) { return std::fabs(x) < 1.0e6f ? static_cast<int>(std::lround(x)) : -1; }
// Copies the live voices only: a set rarely holds more than a few of its sixteen places, and
// nothing reads the places past its count.
void AssignLive(VoderirFrame::VoiceVector& to, const VoderirFrame::VoiceVector& from)
{
    to.numVoices = from.numVoices;
    std::copy_n(from.voices, from.LiveCount(), to.voices);
}
} // namespace

HighwayParameterText DescribeHighwayParameter(int index, float value)
{
    HighwayParameterText t;
    if (index == 0 || index == 7)
    {
        t.isSwitch = true;
        t.label = index == 0 ? ' ' : 'R';
        return t;
    }
    static const char* const captions[] = {"",          "STABILITY", "POLYPHONY", "OFFSET",   "NOISEFLOOR",
                                           "SUST.THRES", "CENT vs DB", "",         "...",      "OUT GAIN",
                                           "...",       "...",       "...",       "...",      "...",
                                           "RETRIG.1",  "RETRG.2"};
    t.caption = index >= 0 && index < 17 ? captions[index] : "...";
    char text[64];
    // A value of 0.5 reads "0.100000" for index 4 and "50" for the others, which show whole
    // percent.
    if (index == 4)
        std::snprintf(text, sizeof text, "%f", value * 0.2f);
    else
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::floor(value * 100.0f + 0.5f)));
    t.text = text;
    return t;
}

// The retrigger module shares this front end. A null one is tolerated: Apperance falls back to a
// default look and ProcessAudio returns before using it.
HighwayTrackerModule::HighwayTrackerModule(ModuleAPI& moduleApi, DFTModule* frontEnd, int voiceLimit)
    : VoderirModule(moduleApi, 0),
      outputFrame(std::make_unique<VoderirFrame>()),
      dft(frontEnd),
      retrigger(std::make_unique<RetriggerTrackerModule2>(moduleApi, frontEnd)),
      workFrame(std::make_unique<VoderirFrame>()),
      maxVoices(voiceLimit)
{
    // Not a rack module: it has no descriptor table of its own.
    modulations = nullptr;
    darkTexture = api.CreateTexture(1);
    meterTexture = api.CreateTexture(1);
}

HighwayTrackerModule::~HighwayTrackerModule() = default;

void HighwayTrackerModule::SetSampleRate(bool flag, int rate, int blockSize)
{
    sampleRate = static_cast<double>(rate);
    retrigger->SetSampleRate(flag, rate, blockSize);
}

// The front end's panel look.
PanelAppearance HighwayTrackerModule::Apperance() { return dft != nullptr ? dft->Apperance() : PanelAppearance{}; }

void HighwayTrackerModule::PaintBackground(const std::string& title)
{
    retrigger->PaintBackground(title);
    const Bounds whole{0.0f, 0.0f, 1.0f, 1.0f};
    if (darkTexture != nullptr)
        darkTexture->DrawRectangle(whole, 0.0f, 0.0f, 0.0f);
    if (meterTexture != nullptr)
    {
        meterTexture->DrawRectangle(whole, 0.0f, 0.0f, 0.5f);
        meterTexture->DrawLightRectangle(whole, 0.01f);
    }
}

// The knob grid and meters need a descriptor table that this stage never gets from a host.
void HighwayTrackerModule::DrawControls(const Sprite&, MouseState&, RenderComponent&) {}

void HighwayTrackerModule::DrawParameter(int i, Texture* tex, bool)
{
    if (tex == nullptr || i < 0)
        return;
    if (i == 0 || i == 7)
    {
        tex->DrawSwitch(i == 0 ? ' ' : 'R', false, false, Style());
        return;
    }
    // The constructor leaves modulations null, so as long as no table is set only the two switches
    // above are drawn.
    if (modulations == nullptr || i >= kTableSize)
        return;  // no table: nothing to draw
    const float value = modulations[i].Value();
    const HighwayParameterText t = DescribeHighwayParameter(i, value);
    tex->DrawValueLabel(value, 0.0f, 1.0f, false, Style(), t.caption.c_str(), t.text.c_str(), 0);
}

// Measures how much the short spectrum has changed lately. Each hop's levels are compared with
// those of four hops earlier by cosine similarity, and the stability is the lowest similarity of
// the last 20 hops. A single dip to 0.90 among values of 0.99 therefore holds the stability at
// 0.90, and spectrumChanged at 1, until it leaves the window.
void HighwayTrackerModule::UpdateStability()
{
    const float* shortSpectrum = dft->Spectra().shortSpectrum;
    // The rows overlap while they shift down by one, which is why this is a memmove; the last row
    // is then free for the new levels.
    std::memmove(levelSnapshots[0], levelSnapshots[1], sizeof(levelSnapshots[0]) * (kLevelSnapshots - 1));
    float* newest = levelSnapshots[kLevelSnapshots - 1];
    const DFTModule::LevelScale scale = dft->Scale();
    for (int b = 0; b < kSnapshotBins; ++b)
        newest[b] = static_cast<float>(scale.Level(shortSpectrum[b]));
    const float* older = levelSnapshots[kLevelSnapshots - 5];
    float xy = 0.0f, xx = 0.0f, yy = 0.0f;
    for (int b = 0; b < kSnapshotBins; ++b)
    {
        xy += newest[b] * older[b];
        xx += newest[b] * newest[b];
        yy += older[b] * older[b];
    }
    // Silence in either snapshot gives similarity 0 instead of 0 / 0, so it counts as a full
    // change.
    float similarity = xx == 0.0f || yy == 0.0f ? 0.0f : xy / (std::sqrt(xx) * std::sqrt(yy));
    if (!std::isfinite(similarity))
        similarity = 0.0f;
    similarityIndex = (similarityIndex + 1) % kSimilarityRing;
    similarityRing[similarityIndex] = similarity;
    float least = similarityRing[similarityIndex];
    // Adding the ring size keeps the index from going negative after a wrap; the ring must hold at
    // least kStabilityWindow entries for the window to be distinct hops.
    for (int k = 1; k < kStabilityWindow; ++k)
        least = std::min(least, similarityRing[(similarityIndex - k + kSimilarityRing) % kSimilarityRing]);
    stability.store(least, std::memory_order_relaxed);
    retrigger->spectrumChanged = least < 0.95f ? 1 : 0;
}

// Rebuilds the three peak lists, 0 for the short, 1 for the medium and 2 for the long spectrum,
// each ordered from loudest to weakest.
void HighwayTrackerModule::ListPeaks()
{
    const DFTSpectra& s = dft->Spectra();
    const float* bySpectrum[3] = {s.shortSpectrum, s.mediumSpectrum, s.longSpectrum};
    const double hzPerBin = sampleRate / 4096.0;
    const double binsPerHz = 4096.0 / sampleRate;
    const DFTModule::LevelScale scale = dft->Scale();
    // The log-parabola through a maximum and its neighbours peaks at most (larger neighbour /
    // smaller neighbour)^(1/8) above the maximum's bin. A maximum that this cannot lift above the
    // level floor (with a margin far beyond rounding) would fail the level test after the three
    // logarithms of the interpolation, so it is passed over before them.
    const double below = std::pow(scale.floorGain * 0.999, 8.0);
    for (int c = 0; c < 3; ++c)
    {
        rawPeaks.clear();
        const float* x = bySpectrum[c];
        for (int bin = kPeakFirstBin; bin <= kPeakLastBin; ++bin)
        {
            // Most bins are no peak: they are passed over here, by the interpolation's own test.
            if (!(x[bin] > x[bin - 1] && x[bin] > x[bin + 1]))
                continue;
            const double lower = std::min(x[bin - 1], x[bin + 1]), upper = std::max(x[bin - 1], x[bin + 1]);
            // Three squarings give the eighth power, so the bound is tested without a root. For a
            // bin of 0.5 between 0.25 and 0.4 the peak can reach at most 0.5 * 1.6^(1/8), about
            // 0.53, so a floor gain of 0.6 rules it out. A zero neighbour skips this test and is
            // dropped below, because its interpolated position is not finite.
            double top = double(x[bin]) * x[bin];
            top *= top;
            top *= top;
            if (lower > 0.0 && top * upper < below * lower)
                continue;
            float out[2];
            if (InterpolatePeak(x, bin, out) && scale.Level(out[1]) > 0.0 && std::isfinite(out[0]))
                rawPeaks.push_back({static_cast<float>(out[0] * hzPerBin), out[1]});
        }
        std::sort(rawPeaks.begin(), rawPeaks.end(),
                  [](const HighwayPeak& a, const HighwayPeak& b) { return a.amplitude > b.amplitude; });
        HighwayPeakList& kept = peaks[c];
        kept.clear();
        // The long and medium lists keep a peak only when the next shorter spectrum confirms it.
        const float* check = c == 2 ? s.mediumSpectrum : (c == 1 ? s.shortSpectrum : nullptr);
        // The limit counts peaks looked at, not peaks kept: refused ones use up their turn, and
        // peaks weaker than the first 50 (10 for the short list) are never tried.
        const int walk = std::min(rawPeaks.size(), check != nullptr ? kCheckedPeaks : kShortPeaks);
        for (int i = 0; i < walk; ++i)
        {
            const HighwayPeak& p = rawPeaks[i];
            if (check != nullptr)
            {
                // The shorter spectrum is read at the peak's fractional bin and must agree within
                // a factor of two: a peak of 0.4 needs a reading between 0.2 and 0.8.
                const float m = ReadSpectrumLinear(check, p.frequency * binsPerHz);
                if (!(p.frequency <= 20000.0f && m > p.amplitude / 2.0f && m < 2.0f * p.amplitude))
                    continue;
            }
            kept.push_back(p);
        }
        // The scores receive anchors together with the peak list, so entries from the previous hop
        // must not outlive the list they came with.
        anchors[c].clear();
    }
}

// Chooses this hop's voices. The trials are, in order, the unchanged set, the set plus the hint,
// the set plus a young note, and for each voice the set without it and with a replacement for it.
// The highest positive score wins, and on a tie the earlier trial stays. When no trial scores
// above 0 the set is emptied.
void HighwayTrackerModule::Search(const VoderirFrame* frame)
{
    const DFTSpectra& s = dft->Spectra();
    young.clear();
    // Only the first eight recognizer notes of age 9 or less are offered; a null frame leaves the
    // list empty, so nothing but the hint can add a voice.
    if (frame != nullptr)
        for (int i = 0; i < frame->voices.LiveCount() && young.size() < kYoungCandidates; ++i)
            if (frame->voices.voices[i].age <= kYoungAge)
                young.push_back({static_cast<float>(PitchToHz(frame->voices.voices[i].Pitch())), 0, 0});

    auto& out = outputFrame->voices;
    // With no voice left there is no earlier choice to continue from.
    if (out.LiveCount() == 0)
        previousChoice = 0;
    std::fill(std::begin(anchorsOut), std::end(anchorsOut), HighwayPeak{});

    HighwayHopInputs in;
    in.sampleRate = sampleRate;
    const float* bySpectrum[3] = {s.shortSpectrum, s.mediumSpectrum, s.longSpectrum};
    for (int c = 0; c < 3; ++c)
        in.spectra[c] = {bySpectrum[c], regionMaps[c], &peaks[c], &anchors[c]};
    in.previousChoice = previousChoice;
    in.stability = Stability();
    in.anchorsOut = anchorsOut;
    const double binsPerHz = 4096.0 / sampleRate;
    // One hop is 256 samples, about 5.33 ms at 48 kHz.
    const double msPerHop = 256.0 / sampleRate * 1000.0;

    float best = 0.0f;
    int bestChoice = 0;
    auto take = [&](const HighwayScore& r, const VoiceVector& set) {
        if (r.score > 0.0f && r.score > best)
        {
            // The set is copied at once because the trial buffers are overwritten by the next
            // trial.
            AssignLive(workFrame->voices, set);
            best = r.score;
            bestChoice = static_cast<int>(r.choice);
        }
    };
    auto fresh = [&](float f) { return IsFreshNote(sampleRate, f, s.shortSpectrum, noteLevels, *dft); };

    VoiceVector& V = searchBase;
    // V stays untouched for the whole search, as every trial starts from it; the unchanged set is
    // therefore scored on a copy.
    AssignLive(V, out);
    const int n = V.LiveCount();
    AssignLive(searchKeep, V);
    take(EvaluateVoiceSet(searchKeep, binsPerHz, msPerHop, in), searchKeep);
    HighwayCandidateList candidates;
    VoiceVector& trial = searchTrial; // written by a trial that scores
    if (HintMayStartANote(n, dft->hintPitch, dft->hintAge))
    {
        const auto f = static_cast<float>(PitchToHz(dft->hintPitch));
        if (fresh(f))
            candidates.push_back({f, 0, 0});
        take(TryAddVoice(V, candidates, trial, in), trial);
    }
    // Only adding needs room under the limit. Dropping or replacing a voice never enlarges the
    // set, so those trials also run when it is full.
    if (n < maxVoices)
    {
        candidates.clear();
        for (const HighwayCandidate& c : young)
            if (fresh(c.frequency))
                candidates.push_back(c);
        take(TryAddVoice(V, candidates, trial, in), trial);
    }
    for (int k = 0; k < n; ++k)
    {
        const Voice& dropped = V.voices[k];
        const float pk = dropped.Pitch();
        VoiceVector& R = searchReduced;
        AssignLive(R, V);
        R.RemoveVoice(dropped.id);
        const HighwayScore r = EvaluateVoiceSet(R, binsPerHz, msPerHop, in);
        take(r, R);
        // Lowered only after take, so the reduced set itself keeps the ages its evaluation left,
        // while the replacement trial starts from ages one lower.
        if (r.score > 0.0f)
            for (int i = 0; i < R.LiveCount(); ++i)
                R.voices[i].age -= 1;
        candidates.clear();
        // Replacements skip the freshness test and are judged by their distance from the dropped
        // voice instead.
        for (const HighwayCandidate& c : young)
            if (IsReplacementCandidate(HzToPitch(c.frequency), pk))
                candidates.push_back(c);
        take(TryAddVoice(R, candidates, trial, in), trial);
    }

    if (best > 0.0f)
    {
        AssignLive(out, workFrame->voices);
        choice.store(static_cast<float>(bestChoice), std::memory_order_relaxed);
        previousChoice = bestChoice;
    }
    else
        out.Clear();
    // A set never grows by more than one voice per trial; the limit still holds for any input.
    while (out.LiveCount() > maxVoices)
        out.RemoveVoiceAt(out.LiveCount() - 1);
}

// Runs one hop and returns the frame this module owns. Without a front end, all three spectra or a
// positive sample rate it returns early, with the voices of the previous hop unchanged.
const VoderirFrame* HighwayTrackerModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (sampleRate > 0.0)
        outputFrame->durationInMs = static_cast<float>(audio.count / sampleRate * 1000.0);
    outputFrame->flags = 2;
    const DFTSpectra& s = dft != nullptr ? dft->Spectra() : DFTSpectra{};
    if (s.shortSpectrum == nullptr || s.mediumSpectrum == nullptr || s.longSpectrum == nullptr || sampleRate <= 0.0)
        return outputFrame.get();

    const float* bySpectrum[3] = {s.shortSpectrum, s.mediumSpectrum, s.longSpectrum};
    for (int c = 0; c < 3; ++c)
        BuildScoredRegionMap(bySpectrum[c], regionMaps[c]);
    // A ring: the newest row is written over the oldest instead of moving eleven rows every hop.
    newestMedium = (newestMedium + 1) % kMediumHistory;
    std::memcpy(mediumHistory[newestMedium], s.mediumSpectrum, sizeof(mediumHistory[0]));
    // The row after the newest is the next to be overwritten and so the oldest: with the newest in
    // row 3, it is row 4. It lies kMediumHistory - 1 hops back.
    const float* oldestMedium = mediumHistory[(newestMedium + 1) % kMediumHistory];
    UpdateStability();
    ListPeaks();
    Search(frame);
    // Runs after the search so that a faded voice is also missing from the next hop's starting
    // set.
    EndFadedVoices(outputFrame->voices, mediumHistory[newestMedium], oldestMedium, 4096.0 / sampleRate);

    auto& out = outputFrame->voices;
    const double binsPerHz = 4096.0 / sampleRate;
    // Levels fade only after Search has read them. A note last held at 10 falls to about 5.4 in 12
    // hops, and from then on an attack measuring 6 passes the 1.1 margin of IsFreshNote.
    for (float& level : noteLevels)
        level *= 0.95f;
    for (int i = 0; i < out.LiveCount(); ++i)
    {
        const float q = out.voices[i].Pitch();
        const int n = RoundNearest(q);
        const float L = MeasureHarmonics(static_cast<float>(PitchToHz(q)), s.shortSpectrum, kHighwayRegionBins,
                                         binsPerHz, 1.0, nullptr);
        // Taking the maximum keeps the faded memory when the voice itself drops faster than 5% a
        // hop, so its own tail does not soon pass as a new note.
        if (n >= 1 && n <= 126)
            noteLevels[n] = std::max(L, noteLevels[n]);
    }
    // Comes last so that only voices that survived this hop compete for strings.
    AssignVoiceStrings(out);
    return outputFrame.get();
}
