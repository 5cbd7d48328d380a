#pragma once
// The duophonic stage over hand-made spectra: one spectrum for all three, or three of their own.
#include "StageSpectraSupport.h"

#include "tracker/modules/FinalTracker3Module.h"

struct DuoStage
{
    DuoStage(int low, int high, double rate) : lowest(low), highest(high)
    {
        stage.SetSampleRate(false, int(rate), 256);
    }
    bool Hop(const HandSpectrum& s) { return Hop(s, s, s); }
    bool Hop(const HandSpectrum& s0, const HandSpectrum& s1, const HandSpectrum& s2)
    {
        const DFTSpectra spectra { s0.bins.data(), s1.bins.data(), s2.bins.data() };
        return stage.TrackHop(spectra, stage.State(), stage.Working());
    }
    // Loads a hop's spectra by hand, so that one step can run on its own.
    void Load(const HandSpectrum& s1, const HandSpectrum& s2)
    {
        FinalTracker3State& st = stage.State();
        st.s1 = s1.Stage();
        st.s2 = s2.Stage();
        st.r1.Build(st.s1);
        st.r2.Build(st.s2);
    }
    const FinalTracker3State& State() const { return stage.State(); }
    const NoteEntry& Entry(int note) const { return stage.State().entries[note]; }

    LevelFrontEnd front;
    int lowest, highest;
    FinalTracker3Module stage { front.api, &front.dft, &lowest, &highest };
};

inline void PutSet(NoteSetLattice& lattice, const PitchSet& set, float score)
{
    if (LatticeEntry* e = lattice.FindOrCreateEntry(set))
        e->score = score;
}

// The rate that puts hz on the given bin.
inline double RateForBin(double hz, int bin) { return hz * 4096.0 / double(bin); }
