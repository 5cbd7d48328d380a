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

void SalienceRecord::Reset()
{
    std::memset(salience, 0, sizeof(salience));
    std::memset(bestF0, 0, sizeof(bestF0));
    binWidth = 0.0f;
    std::memset(harmonicBins, 0, sizeof(harmonicBins));
    std::memset(harmonicValues, 0, sizeof(harmonicValues));
    std::memset(cappedValues, 0, sizeof(cappedValues));
    std::memset(peakValues, 0, sizeof(peakValues));
    std::memset(pitchSums, 0, sizeof(pitchSums));
    std::memset(sharpSpectrum, 0, sizeof(sharpSpectrum));
    std::memset(magnitude, 0, sizeof(magnitude));
    std::memset(peakOfBin, 0, sizeof(peakOfBin));
    std::memset(sidePeakMask, 0, sizeof(sidePeakMask));
    std::memset(noiseFloor, 0, sizeof(noiseFloor));
    std::memset(sortedSums, 0, sizeof(sortedSums));
    std::memset(rawSums, 0, sizeof(rawSums));
    std::memset(pitchSupport, 0, sizeof(pitchSupport));
    sortedPitches.clear();
    candidates.clear();
    peaks.clear();
    peakStarts.clear();
    peakEnds.clear();
    firstPitch = 0;
    peakTotal = 0.0f;
    std::memset(checkMemo, 0, sizeof(checkMemo));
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
