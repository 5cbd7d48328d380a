#pragma once
// The per-hop spectral bookkeeping of the expressive stage: peak regions, interpolated peaks, the
// harmonic support between peaks, and whether a candidate note stands out from its own tail.
#include "tracker/frontend/HighwayVoiceStages.h"

class DFTModule;

// Region starts and maxima of a spectrum's bins 0..2047, in bin order; a two-bin plateau counts at
// its first bin. Lists that are full drop the later regions.
using RegionList = FixedList<int32_t, 1024>;
void FindPeakRegions(const float* spectrum, RegionList& starts, RegionList& peaks);

// Fills map (2048 entries) with the index of the region that holds each bin.
void BuildRegionMap(const float* spectrum, RegionList& starts, RegionList& peaks, int32_t* map);

// The same map where a score reads it: bins of regions below kHighwayScoredRegions hold their
// region, every later bin holds kHighwayScoredRegions. One pass that stops at the first region no
// score counts, instead of listing every region of the spectrum and filling the map after.
void BuildScoredRegionMap(const float* spectrum, int32_t* map);

// For a bin above both neighbours: its log-parabolic position and amplitude.
bool InterpolatePeak(const float* spectrum, int bin, float out[2]);

// The best spread with which another peak of the list lies on one of harmonics 1..7 of peak p read
// as harmonic m (1..5); 99999 when none. Asked for only where a new voice anchors, so it is worked
// out there instead of for every pair of peaks every hop.
float PeakSupport(const HighwayPeakList& peaks, int p, int m);

// noteLevels has 128 entries; a note outside them counts as never heard.
bool IsFreshNote(double sampleRate, float frequency, const float* shortSpectrum, const float* noteLevels,
                 const DFTModule& dft);

