/*
 * Backs the per-hop analysis storage and turns 64-bit note sets into lists of MIDI notes. The
 * constructor reserves room in the five lists, and Reset empties them without giving that room
 * back, so one record can serve hop after hop. The two listing functions differ only in the
 * direction they scan the bits.
 */
#include "tracker/frontend/SalienceRecord.h"

#include <cstddef>
#include <cstring>

namespace
{
// A spectrum of 1024 bins has at most 511 strict peaks (no two peaks are neighbours), so this
// much room keeps even a dense hop from growing the peak lists.
constexpr size_t kPeakListRoom = 512;
constexpr size_t kPitchListRoom = 64;
} // namespace

SalienceRecord::SalienceRecord()
{
    peaks.reserve(kPeakListRoom);
    peakStarts.reserve(kPeakListRoom);
    peakEnds.reserve(kPeakListRoom);
    sortedPitches.reserve(kPitchListRoom);
    candidates.reserve(kPitchListRoom);
}

namespace
{
// Takes the arrays by reference so that sizeof covers the whole array. Pass plain numeric members
// only: the vectors need clear(), as zeroing their bytes would destroy their bookkeeping.
template <typename... Arrays>
void ZeroAll(Arrays&... arrays)
{
    (std::memset(&arrays, 0, sizeof(arrays)), ...);
}
} // namespace

void SalienceRecord::Reset()
{
    ZeroAll(salience, bestF0, binWidth, harmonicBins, harmonicValues, cappedValues, peakValues, pitchSums,
            sharpSpectrum, magnitude, peakOfBin, sidePeakMask, noiseFloor, sortedSums, rawSums, pitchSupport,
            firstPitch, peakTotal, checkMemo);
    sortedPitches.clear();
    candidates.clear();
    peaks.clear();
    peakStarts.clear();
    peakEnds.clear();
}

int ListNotesAscending(uint64_t noteSet, int32_t* notes, int maxNotes)
{
    int count = 0;
    for (int b = 0; b < 64; ++b)
    {
        if ((noteSet >> b) & 1u)
        {
            if (count < maxNotes)
                notes[count] = kLowestAnalysedPitch + b;
            // Counts past maxNotes too, which is how ExplainedRegions notices a set too large for
            // its buffer.
            ++count;
        }
    }
    return count;
}

int ListNotesDescending(uint64_t noteSet, int32_t* notes, int maxNotes)
{
    int count = 0;
    for (int b = 63; b >= 0; --b)
    {
        if ((noteSet >> b) & 1u)
        {
            if (count < maxNotes)
                notes[count] = kLowestAnalysedPitch + b;
            ++count;
        }
    }
    return count;
}
