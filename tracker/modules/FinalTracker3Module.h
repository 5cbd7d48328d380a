#pragma once
// The final tracking stage of the bass, violin and cello trackers: turns the three spectra that
// the owner's front end publishes for a 256-sample hop into a note frame of at most two voices.
// Every hop it measures harmonic chains on a grid of candidate fundamentals, keeps the best chain
// per note and names the two strongest notes and their rivals. Its owner builds it on the light
// module base, binds it to its front end and note range, and calls it once per hop on the audio
// thread; it never sits in a rack slot.
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "tracker/frontend/DFTSpectra.h"
#include "tracker/modules/CandidateNoteSets.h"
#include "tracker/modules/FinalTracker3State.h"
#include "tracker/modules/HopFlag.h"

#include <atomic>
#include <memory>

class DFTModule;

class FinalTracker3Module : public VoderirModule
{
public:
    static constexpr int kHop = 256;
    static constexpr int kFrameSpan = 48; // the frame's range: the lowest note and four octaves
    static constexpr int kFrameFlags = 2;

    // The pointed-to notes and the front end must outlive the stage; the notes are read at every hop.
    FinalTracker3Module(ModuleAPI& api, DFTModule* dft, const int* lowestNote, const int* highestNote);
    ~FinalTracker3Module() override;

    void PaintBackground(const std::string& title) override;
    // Draws nothing: returns once a hop running on another thread has finished.
    void DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* frame) override { return frame; }
    // One hop on the bound front end's current spectra, then the output frame; always the
    // stage's own output frame.
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;

    float GetGateMeter() const noexcept { return state->meterLevel.load(std::memory_order_relaxed); }
    // Kept for the owner; no step of the tracking reads it.
    void SetGate(float value) noexcept { gate.store(value, std::memory_order_relaxed); }
    float Gate() const noexcept { return gate.load(std::memory_order_relaxed); }

    // One hop on the given spectra. Before the front end's first spectra (or without a rate)
    // nothing changes and it returns false.
    bool TrackHop(const DFTSpectra& spectra, FinalTracker3State& state, VoderirFrame& working);
    // The frame the owner receives, from the working frame after the hop: it follows the working
    // voices and admits a second one only when that one is old enough and carries enough harmonic
    // energy of its own.
    void BuildOutputFrame(const VoderirFrame& working, VoderirFrame& output, const StageSpectrum& s1) const noexcept;
    // The square-root energy of the first 7 harmonics of fa that lie 3 % or more from every one of
    // the first 11 harmonics of fb.
    double UnsharedHarmonicEnergy(float fa, float fb, const StageSpectrum& s) const noexcept;

    // Whether every pitch of the set lies within half a semitone of a pitch of some stored set;
    // the empty set always does, any other set never in an empty lattice.
    static bool LatticeHasPitches(const NoteSetLattice& lattice, const PitchSet& pitches) noexcept;
    // The candidate step: the hop's candidate sets, their validation and linking into a new
    // lattice, the choice and the rotation of the three stored lattices. Returns the chosen set.
    PitchSet ChooseNoteSet(FinalTracker3State& state) const noexcept;
    void FormCandidates(FinalTracker3State& state, CandidateNoteSets& candidates) const noexcept;
    void LinkCandidates(FinalTracker3State& state, const CandidateNoteSets& candidates,
                        NoteSetLattice& linked) const noexcept;
    static PitchSet ChooseAndRotate(FinalTracker3State& state, NoteSetLattice& linked) noexcept;
    // Whether a candidate looks like an artefact of another note: too little energy in harmonics
    // 1, 5 and 7, or weaker than the typical of its fifth, octave and twelfth below or above.
    bool FlagsCandidate(const FinalTracker3State& state, const PitchSet& candidate) const noexcept;
    // The attack clock of the state from the short spectrum just loaded.
    static void ClockAttack(FinalTracker3State& state) noexcept;
    // Whether the harmonics of a pitch are resolved in this hop: the note has sounded for enough
    // of its periods since the newest attack for its chain's fundamental to be read true.
    bool HarmonicsResolved(const FinalTracker3State& state, float pitch) const noexcept;

    // The voice step: the chosen set continues, retriggers, releases or opens the working voices;
    // at most two stay.
    void UpdateVoices(const PitchSet& chosen, FinalTracker3State& state, VoderirFrame& working) const noexcept;
    // Salience on S1 and its regions, the default of the candidate step.
    double Salience(const FinalTracker3State& state, const PitchSet& pitches) const noexcept
    {
        return NoteSetSalience(sampleRate, pitches, state.s1, state.r1);
    }

    // Every strict peak of bins 3..2046 not below the threshold at the vertex of the parabola
    // through it and its neighbours, by descending height (of equal heights the lower frequency
    // first). Non-finite vertices are left out.
    static void FindInterpolatedPeaks(const StageSpectrum& spectrum, double hzPerBin, RawPeakList& peaks,
                                      double threshold) noexcept;
    // The selected list of a hop: the root and the first `most` peaks of a raw list, by frequency.
    static void SelectPeaks(const RawPeakList& raw, int most, SelectedPeakList& selected) noexcept;
    // Sum over the peak regions of the square root of the largest magnitude that a harmonic of one
    // of the pitches (up to 11 below 10 kHz, each cut to twice the median of its neighbours) finds
    // there; harmonics that share a region count once. More than 6 pitches: 0.
    static double NoteSetSalience(double sampleRate, PitchSet pitches, const StageSpectrum& spectrum,
                                  const RegionMap& regions) noexcept;
    // The harmonic chain of one candidate fundamental, highest member first, without octave test.
    static ChainResult FindHarmonicChain(const DFTModule& dft, const SelectedPeakList& peaks,
                                         const StageSpectrum& spectrum, HarmonicChain& chain, float f0,
                                         double sampleRate, const double* levels = nullptr) noexcept;
    // Whether a chain looks like a note of fundamental est: its lowest members hold harmonic 1, or
    // two odd harmonics before any above the 7th.
    static bool AcceptChain(const HarmonicChain& chain, float est) noexcept;

    // Steps of a hop, callable on their own for tests: the peak lists from the loaded spectra, and
    // the chain step on them (grid, table, meter, strongest notes and rivals).
    void BuildPeakLists(FinalTracker3State& state) const noexcept;
    void TrackChains(FinalTracker3State& state, int lowest, int highest) const noexcept;

    const FinalTracker3State& State() const noexcept { return *state; }
    FinalTracker3State& State() noexcept { return *state; }
    const VoderirFrame& Output() const noexcept { return outputFrame; }
    const VoderirFrame& Working() const noexcept { return workingFrame; }
    VoderirFrame& Working() noexcept { return workingFrame; }
    double SampleRate() const noexcept { return sampleRate; }
    bool IsHopRunning() const noexcept { return hopFlag.IsSet(); }
    Texture* GetPanelTexture() const noexcept { return panelTexture; }

private:
    const int* lowestNote;
    const int* highestNote;
    DFTModule* dft;
    HopFlag hopFlag;
    std::unique_ptr<FinalTracker3State> state;
    double sampleRate = 0.0;
    VoderirFrame outputFrame;
    VoderirFrame workingFrame;
    Texture* panelTexture = nullptr;
    std::atomic<float> gate { 0.0f };
};
