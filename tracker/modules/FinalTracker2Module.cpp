/*
 * Runs one tracking hop of a string, from three spectra to its note frame. ProcessAudio hands the
 * front end's spectra to TrackHop, which makes peak lists, searches harmonic chains for each note
 * of the range, keeps the strongest chain per note and passes the strongest note to the candidate
 * step. The voice step comes last and writes the output frame. The hop flag makes DrawFrame and
 * Restart wait for a running hop.
 */
#include "tracker/modules/FinalTracker2Module.h"

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "render/Texture.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/modules/FinalStageVoices.h"
#include "tracker/modules/NoteSetSalience.h"

#include <algorithm>
#include <cmath>

namespace
{
int Nearest(double x) { return int(std::floor(x + 0.5)); }
constexpr int kLowestStoredNote = 28;
}

FinalTracker2Module::FinalTracker2Module(ModuleAPI& moduleApi, DFTModule* frontEnd, const int* lowest,
                                         const int* highest)
    : VoderirModule(moduleApi, 0, PanelTexturesOnly {}), lowestNote(lowest), highestNote(highest), dft(frontEnd),
      state(std::make_unique<FinalTrackerState>())
{
    panelTexture = api.CreateTexture(1);
}

FinalTracker2Module::~FinalTracker2Module() = default;

void FinalTracker2Module::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (panelTexture != nullptr)
        panelTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 0.8f);
}

void FinalTracker2Module::DrawFrame(const Sprite&, MouseState&, const KeyRecords&, RenderComponent&)
{
    hopFlag.WaitWhileSet();
}

void FinalTracker2Module::SetSampleRate(bool, int rate, int)
{
    sampleRate = double(rate);
}

void FinalTracker2Module::Restart(int rate)
{
    // The wait covers only a hop already begun, so the caller must start no new one until the
    // state and voices are cleared.
    hopFlag.WaitWhileSet();
    state->Reset();
    outputFrame.voices.Clear();
    sampleRate = double(rate);
}

const VoderirFrame* FinalTracker2Module::ProcessAudio(SignalBuffer&, const VoderirFrame*)
{
    if (dft != nullptr)
        TrackHop(dft->Spectra(), *state, outputFrame);
    return &outputFrame;
}

void FinalTracker2Module::TrackHop(const DFTSpectra& spectra, FinalTrackerState& st, VoderirFrame& out)
{
    // The rate is 0 until SetSampleRate or Restart gives one, and the divisions below need it
    // positive.
    if (spectra.longSpectrum == nullptr || spectra.mediumSpectrum == nullptr || spectra.shortSpectrum == nullptr
        || dft == nullptr || !(sampleRate > 0.0))
        return;
    const HopFlag::Scope running(hopFlag);

    out.durationInMs = float(double(kHop) / sampleRate * 1000.0);
    out.lowestPitch = kLowestFramePitch;
    out.highestPitch = kHighestFramePitch;
    out.flags = kFrameFlags;

    st.s0.Load(spectra.longSpectrum);
    st.s1.Load(spectra.mediumSpectrum);
    st.s2.Load(spectra.shortSpectrum);
    st.r2.Build(st.s2);
    st.r1.Build(st.s1);
    st.regionMaximumSum = RegionMaximumSum(st.s1, st.r1);

    // At 48000 Hz one bin is about 11.72 Hz wide.
    const double hzPerBin = sampleRate / 4096.0;
    // Peaks at or below the level floor are never selected; leaving them out spares the sorts.
    const double floorMagnitude = std::pow(10.0, dft->floorDB / 20.0);
    FindInterpolatedPeaks(st.s2, hzPerBin, st.p2, floorMagnitude);
    FindInterpolatedPeaks(st.s1, hzPerBin, st.p1, floorMagnitude);
    FindInterpolatedPeaks(st.s0, hzPerBin, st.p0, floorMagnitude);
    SelectPeaks(*dft, sampleRate, st.p0, st.p1, st.p2, st.s1, st.q0, st.q1, st.q2);
    PeakLevels(*dft, st.q0, st.q0Levels);
    PeakLevels(*dft, st.q1, st.q1Levels);
    PeakLevels(*dft, st.q2, st.q2Levels);

    // These tables belong to one hop and start empty; smoothedChainLength is left alone because it
    // carries over.
    std::fill(std::begin(st.strength), std::end(st.strength), 0.0f);
    std::fill(std::begin(st.fundamentalHz), std::end(st.fundamentalHz), 0.0f);
    for (auto& c : st.chain)
        c.clear();

    // The owner keeps the range inside the table; a range outside it is cut to it.
    const int low = lowestNote != nullptr ? std::max(0, *lowestNote) : 0;
    // Without an upper note the limit is -1, so the loop over the notes does not run.
    const int high = highestNote != nullptr ? std::min(FinalTrackerState::kNotes - 1, *highestNote) : -1;
    HarmonicChain* chains = st.trialChains;
    for (int m = low; m <= high; ++m)
    {
        const float f0 = float(PitchToHz(m));
        int chosen = 0;
        // The search on s1 runs for every note, the one on s0 up to note 40 and the one on s2 from
        // 40, so note 40 gets all three. A tie in score stays with the earlier search.
        ChainResult result = FindHarmonicChain(*dft, st.q1, st.s1, chains[0], f0, sampleRate, st.q1Levels);
        if (m < 41)
        {
            const ChainResult r = FindHarmonicChain(*dft, st.q0, st.s0, chains[1], f0, sampleRate, st.q0Levels);
            if (r.score > result.score)
                result = r, chosen = 1;
        }
        if (m >= 40)
        {
            const ChainResult r = FindHarmonicChain(*dft, st.q2, st.s2, chains[2], f0, sampleRate, st.q2Levels);
            if (r.score > result.score)
                result = r, chosen = 2;
        }
        // The row comes from the fundamental found, not from m: a chain searched for 45 with its
        // fundamental at pitch 45.6 goes to row 46. Where several m meet in one row, the greater
        // strength stays.
        const int n = Nearest(HzToPitch(result.fundamental));
        if (n >= kLowestStoredNote && n <= FinalTrackerState::kNotes - 1 && result.strength > st.strength[n])
        {
            st.strength[n] = result.strength;
            st.fundamentalHz[n] = result.fundamental;
            st.chain[n] = chains[chosen];
        }
    }

    // Half the old value stays: a steady chain of 8 peaks reads 8, 12, 14 and nears 16, while an
    // empty one halves the value at each hop.
    for (int n = 0; n < FinalTrackerState::kNotes; ++n)
        st.smoothedChainLength[n] = float(st.chain[n].size()) + 0.5f * st.smoothedChainLength[n];
    st.hasStrongest = false;
    st.maximumStrength = 0.0f;
    // On equal strengths the lower note stays. If no strength is above zero, strongestNote keeps
    // its earlier value, so it counts only while hasStrongest is true.
    for (int n = 0; n < FinalTrackerState::kNotes; ++n)
        if (st.strength[n] > 0.0f && st.strength[n] > st.maximumStrength)
        {
            st.maximumStrength = st.strength[n];
            st.strongestNote = n;
            st.hasStrongest = true;
        }

    CandidateDecision decision;
    decision.hasStrongest = st.hasStrongest;
    decision.strongestNote = st.strongestNote;
    decision.regionMaximumSum = st.regionMaximumSum;
    if (st.hasStrongest)
    {
        // Each spectrum must go with the region table built from it: s1 with r1, s2 with r2.
        const bool low46 = st.strongestNote < 46;
        decision.salience = NoteSetSalience(PitchSet { float(st.strongestNote) }, low46 ? st.s1 : st.s2,
                                            low46 ? st.r1 : st.r2, sampleRate);
        decision.smoothedChainLength = st.smoothedChainLength[st.strongestNote];
    }
    AcceptCandidate(decision, st.candidates, st.hopCandidates, st.accepted);

    UpdateStageVoices(st, *dft, sampleRate, out);
}
