#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Sizes of one hop's salience analysis.
constexpr int kSaliencePitches = 92;    // pitch-indexed rows, index = MIDI pitch 0..91
constexpr int kSalienceBins = 1024;     // recognizer spectrum bins
constexpr int kSalienceHarmonics = 12;  // harmonic slots per pitch; slot 0 is unused
constexpr int kMaxPeakRegions = 200;    // region scratch size; at most 199 regions are kept
constexpr int kLowestAnalysedPitch = 28;
constexpr int kHighestAnalysedPitch = 91;

// A (sum, pitch) pair of the sorted pitch list and the candidate list.
struct PitchSum
{
    float sum = 0.0f;
    int32_t pitch = 0;
};

// The per-hop record of the recognizers' spectral analysis. One flat value with its arrays
// inline; a recognizer builds one per analysed hop and HarmonicSalience fills it.
struct SalienceRecord
{
    SalienceRecord();

    // Restores every construction value (all arrays and sums 0, lists empty, firstPitch and
    // peakTotal 0, checkMemo cleared) while keeping the lists' room, so a recognizer can keep
    // one record and reuse it every hop without allocating.
    void Reset();

    float salience[kSaliencePitches] = {};
    float bestF0[kSaliencePitches] = {};
    float binWidth = 0.0f;
    int32_t harmonicBins[kSaliencePitches][kSalienceHarmonics] = {};
    float harmonicValues[kSaliencePitches][kSalienceHarmonics] = {};
    float cappedValues[kSaliencePitches][kSalienceHarmonics] = {};
    float peakValues[kSaliencePitches][kSalienceHarmonics] = {};
    float pitchSums[kSaliencePitches] = {};
    float sharpSpectrum[kSalienceBins] = {};
    float magnitude[kSalienceBins] = {};
    int32_t peakOfBin[kSalienceBins] = {};
    float sidePeakMask[kSalienceBins] = {};
    float noiseFloor[kSalienceBins] = {};
    float sortedSums[kSaliencePitches] = {};
    float rawSums[kSaliencePitches] = {};
    float pitchSupport[kSaliencePitches] = {};
    std::vector<PitchSum> sortedPitches;
    std::vector<PitchSum> candidates;
    std::vector<int32_t> peaks;
    std::vector<int32_t> peakStarts;
    std::vector<int32_t> peakEnds;
    int32_t firstPitch = 0;
    float peakTotal = 0.0f;
    int32_t checkMemo[3][kSaliencePitches] = {};
};

// Note sets are 64-bit masks whose bit b stands for MIDI note 28 + b.
inline uint64_t NoteBit(int32_t pitch)
{
    return (pitch >= kLowestAnalysedPitch && pitch <= kHighestAnalysedPitch)
               ? (uint64_t{1} << (pitch - kLowestAnalysedPitch))
               : 0;
}

// Writes the notes of a set in ascending pitch, at most maxNotes of them; returns how many
// notes the set holds in all (which may exceed maxNotes).
int ListNotesAscending(uint64_t noteSet, int32_t* notes, int maxNotes);

// The same from the highest note down.
int ListNotesDescending(uint64_t noteSet, int32_t* notes, int maxNotes);

// True for a pitch that has a row in the record.
inline bool IsSaliencePitch(int32_t pitch)
{
    return pitch >= 0 && pitch < kSaliencePitches;
}

// Harmonic bin h of a pitch; rows or slots outside the record read 0 (no harmonic).
inline int32_t HarmonicBinOf(const SalienceRecord& record, int32_t pitch, int h)
{
    if (!IsSaliencePitch(pitch) || h < 0 || h >= kSalienceHarmonics)
        return 0;
    return record.harmonicBins[pitch][h];
}

// Number of peak regions whose three lists are complete (at most kMaxPeakRegions).
inline int PeakRegionCount(const SalienceRecord& record)
{
    return int(std::min({record.peaks.size(), record.peakStarts.size(), record.peakEnds.size(),
                         size_t(kMaxPeakRegions)}));
}
