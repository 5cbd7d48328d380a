#pragma once
// A small stand-in for the recognizers' hop analysis in the tests: synthesised plucked strings
// go hop by hop through the STFT set-up of the family and HarmonicSalience into one reused
// record, with the per-pitch rings, growth ratios and onset weights the recognizers keep.
#include "tracker/frontend/SalienceRecord.h"
#include "tracker/frontend/STFT.h"
#include "tracker/frontend/TemporalTracking.h"

#include <map>
#include <memory>
#include <random>
#include <vector>

class HopAnalysis
{
public:
    HopAnalysis(int sampleRate, bool monophonicSetup);

    // Analyses one 256-sample hop in which the given MIDI notes sound (a note not sounding in
    // the previous hop is plucked anew). noiseDbfs adds white noise of that RMS level.
    void Hop(const std::vector<int>& notes, double noiseDbfs = -1000.0);

    int sampleRate;
    bool monophonic;
    std::unique_ptr<SalienceRecord> record = std::make_unique<SalienceRecord>();
    TemporalTracking tracking;
    float growth[kSaliencePitches] = {};
    float onsetWeights[kSaliencePitches] = {};

private:
    std::unique_ptr<STFT> stft;
    std::map<int, long> startSample; // sounding notes and the sample they were plucked at
    long sample = 0;
    std::mt19937 rng{11};
};
