/*
 * Measures how well a child note set accounts for one hop's spectrum, and keeps one hypothesis per
 * note set. BuildChildLevels shares the hop's harmonics among the child's notes, smooths them
 * against the parent's rows and sums what they explain. The caller turns that sum into a score,
 * and only then can StoreBestPerNoteSet compare the child with its rivals.
 */
#include "tracker/frontend/HypothesisChild.h"

#include "tracker/frontend/SalienceRecordOperations.h"

#include <algorithm>
#include <cstring>

namespace
{
template <typename Pick>
bool HoldAgainstParent(const Hypothesis& parent, int32_t pitch, float* row, Pick pick)
{
    const uint64_t bit = NoteBit(pitch);
    if (bit == 0 || (parent.noteMask & bit) == 0)
        return false;
    // The parent's rows follow its notes in ascending order, so the row index is the number of
    // parent notes below this bit. With bits 3, 7 and 12 set, bit 7 has one below it and reads row
    // 1.
    const int rank = NoteCount(parent.noteMask & (bit - 1));
    if (rank >= kHypothesisNotes)
        return false;
    for (int h = 1; h <= kHypothesisHarmonics; ++h)
        row[h] = pick(row[h], parent.harmonics[rank][h - 1]);
    return true;
}

bool IsBin(int32_t b)
{
    return b > 0 && b < kSalienceBins;
}
} // namespace

bool HoldHarmonicMax(const Hypothesis& parent, int32_t pitch, float* row)
{
    return HoldAgainstParent(parent, pitch, row, [](float a, float b) { return std::max(a, b); });
}

bool HoldHarmonicMin(const Hypothesis& parent, int32_t pitch, float* row)
{
    return HoldAgainstParent(parent, pitch, row, [](float a, float b) { return std::min(a, b); });
}

void BuildChildLevels(const SalienceRecord& record, const Hypothesis& parent, Hypothesis& child,
                      bool holdOldNotesLow, ChildLevels& levels)
{
    levels = ChildLevels{};
    levels.count = std::min(ListNotesAscending(child.noteMask, levels.notes, kHypothesisNotes), kHypothesisNotes);

    int32_t owned[kSaliencePitches][kSalienceHarmonics] = {};
    float held[kSaliencePitches][kSalienceHarmonics] = {};
    AttributeHarmonics(record, child.noteMask, owned, held);
    float credits[kMaxPeakRegions] = {};

    for (int i = 0; i < levels.count; ++i)
    {
        const int32_t q = levels.notes[i];
        float now[kSalienceHarmonics];
        // The hold overwrites held[q], so the attributed levels are copied first; ownedNow needs
        // them to show how far a note has jumped.
        std::memcpy(now, held[q], sizeof(now));
        // Past age 9 a sudden rise is held down to the parent's level, while younger notes keep
        // the larger value. A note the parent lacks, such as one that just glided a semitone,
        // keeps its levels as attributed under either hold.
        if (holdOldNotesLow && child.age[q - kLowestAnalysedPitch] > 9)
            HoldHarmonicMin(parent, q, held[q]);
        else
            HoldHarmonicMax(parent, q, held[q]);

        for (int h = 1; h <= kHypothesisHarmonics; ++h)
        {
            const float v = held[q][h];
            child.harmonics[i][h - 1] = v;
            levels.heldSum[i] += v;
            if (v > levels.heldPeak[i])
                levels.heldPeak[i] = v;
            if (owned[q][h] != 0)
            {
                levels.ownedHeld[i] += v;
                levels.ownedNow[i] += now[h];
            }
        }

        // A missing bin ends the note's harmonics, while a side peak or a bin without a valid
        // region skips just that one.
        for (int h = 1; h < kSalienceHarmonics; ++h)
        {
            const int32_t b = record.harmonicBins[q][h];
            if (!IsBin(b))
                break;
            if (record.sidePeakMask[b] > 0.0f)
                continue;
            const int32_t region = record.peakOfBin[b];
            if (region < 0 || region >= kMaxPeakRegions)
                continue;
            const float v = std::min({record.cappedValues[q][h], record.sharpSpectrum[b], held[q][h]});
            // A region takes its largest credit, not the sum, so notes sharing a peak are not paid
            // twice: credits of 0.3 and 0.5 in one region add 0.5 to explained.
            if (v > credits[region])
                credits[region] = v;
        }
    }
    float sum = 0.0f;
    for (float c : credits)
        sum += c;
    levels.explained = sum;
}

int FirstSmallest(const float* values, int n)
{
    int smallest = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] < values[smallest])
            smallest = i;
    return smallest;
}

float Largest(const float* values, int n)
{
    float largest = values[0];
    for (int i = 1; i < n; ++i)
        if (values[i] > largest)
            largest = values[i];
    return largest;
}

Hypothesis* StoreBestPerNoteSet(Hypothesis* hypotheses, int32_t& count)
{
    // The child already sits in slot count, so that slot must exist and its mask and score must be
    // final. A tie keeps the stored entry, and a dropped child's slot is reused by the next one
    // built.
    Hypothesis& child = hypotheses[count];
    for (int32_t i = 0; i < count; ++i)
    {
        if (hypotheses[i].noteMask != child.noteMask)
            continue;
        if (!(child.score > hypotheses[i].score))
            return nullptr;
        hypotheses[i] = child;
        return &hypotheses[i];
    }
    ++count;
    return &child;
}

YoungestNote FindYoungestNote(const Hypothesis& hypothesis)
{
    YoungestNote youngest;
    for (int b = 0; b < kNoteSetBits; ++b)
    {
        const int age = hypothesis.age[b];
        // Age 0 marks a bit without an aged note, so it must not win as the smallest.
        if (age != 0 && (youngest.bit < 0 || age < youngest.age))
        {
            youngest.bit = b;
            youngest.age = age;
        }
    }
    return youngest;
}
