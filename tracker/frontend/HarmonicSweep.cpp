#include "tracker/frontend/HarmonicSweep.h"

#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kFirstTooHighBin = 1023;
constexpr float kUpperRangeBound = 260.0f;

// A slot whose lower-range candidates above a fundamental are offered only after the
// candidates at or below it.
struct LateCandidates
{
    int32_t slot;
    float above;
};

struct SweepFamily
{
    float binWidth;
    float upperStart;  // first candidate of the ascending upper range
    float lowerStart;  // first candidate of the descending lower range
    float lowerEnd;    // its last candidate
    int32_t stopSlot;  // the upper range ends at the first candidate of this slot
    const LateCandidates* late;
    int lateCount;
};

int32_t SlotOfHz(float hz)
{
    return int32_t(std::floor(HzToPitch(hz) + 0.5f));
}

void FillHarmonics(SweepCandidate& c)
{
    c.harmonicCount = 0;
    for (int h = 1; h <= kMaxSweepHarmonics; ++h)
    {
        const int32_t b = int32_t(std::floor(float(h) * c.f0 + 0.5f));
        if (b >= kFirstTooHighBin)
            break;
        c.bins[c.harmonicCount++] = int16_t(b);
    }
}

bool Append(HarmonicSweepTable& table, float f0, int32_t slot)
{
    if (table.count >= kMaxSweepCandidates || slot < 0 || slot >= kSaliencePitches)
        return false;
    SweepCandidate& c = table.candidates[table.count++];
    c.f0 = f0;
    c.slot = slot;
    FillHarmonics(c);
    return true;
}

bool IsLate(const SweepFamily& family, const SweepCandidate& c)
{
    for (int i = 0; i < family.lateCount; ++i)
        if (c.slot == family.late[i].slot && c.f0 > family.late[i].above)
            return true;
    return false;
}

HarmonicSweepTable BuildTable(const SweepFamily& family)
{
    HarmonicSweepTable table;

    // Upper range, ascending; its slots come from the frequency rounded to whole Hz.
    for (float f0 = family.upperStart; f0 < kUpperRangeBound; f0 += 0.25f)
    {
        const int32_t slot = SlotOfHz(std::floor(f0 * family.binWidth + 0.5f));
        if (slot == family.stopSlot)
            break;
        Append(table, f0, slot);
    }

    // Lower range, descending, in quarter-bin steps counted as integers so no step drifts.
    const int32_t lowerFirst = table.count;
    const int32_t startQuarter = int32_t(family.lowerStart * 4.0f);
    const int32_t endQuarter = int32_t(family.lowerEnd * 4.0f);
    for (int32_t q = startQuarter; q >= endQuarter; --q)
    {
        const float f0 = float(q) * 0.25f;
        Append(table, f0, SlotOfHz(f0 * family.binWidth));
    }
    std::stable_partition(table.candidates + lowerFirst, table.candidates + table.count,
                          [&](const SweepCandidate& c) { return !IsLate(family, c); });
    return table;
}

// In the 44.1 kHz family four slots, each an octave above the next, take their candidates
// at or below the octave-aligned fundamental first.
constexpr LateCandidates kLate44[] = {{75, 115.0f}, {63, 57.5f}, {51, 28.75f}, {39, 14.25f}};

const SweepFamily kFamily44 = {44100.0f / 8192.0f, 230.25f, 230.0f, 12.0f, 89, kLate44, 4};
const SweepFamily kFamily48 = {48000.0f / 8192.0f, 218.75f, 218.5f, 11.0f, 90, nullptr, 0};

// Built before the first hop, so no audio-thread call ever pays for it.
[[maybe_unused]] const HarmonicSweepTable& gBuiltAtStart44 = HarmonicSweepTable44();
[[maybe_unused]] const HarmonicSweepTable& gBuiltAtStart48 = HarmonicSweepTable48();
} // namespace

const HarmonicSweepTable& HarmonicSweepTable44()
{
    static const HarmonicSweepTable table = BuildTable(kFamily44);
    return table;
}

const HarmonicSweepTable& HarmonicSweepTable48()
{
    static const HarmonicSweepTable table = BuildTable(kFamily48);
    return table;
}

void RunHarmonicSweep(const HarmonicSweepTable& table, SalienceRecord& record, const float* spectrum,
                      int16_t* winners)
{
    std::fill(record.salience, record.salience + kSaliencePitches, kSalienceUnreached);
    std::fill(record.bestF0, record.bestF0 + kSaliencePitches, 0.0f);
    if (winners != nullptr)
        std::fill(winners, winners + kSaliencePitches, int16_t(-1));
    for (int32_t i = 0; i < table.count; ++i)
    {
        const SweepCandidate& c = table.candidates[i];
        // Four harmonics a step, added one after another as in a plain loop.
        float sum = 0.0f;
        int32_t h = 0;
        for (; h + 4 <= c.harmonicCount; h += 4)
        {
            sum += spectrum[c.bins[h]];
            sum += spectrum[c.bins[h + 1]];
            sum += spectrum[c.bins[h + 2]];
            sum += spectrum[c.bins[h + 3]];
        }
        for (; h < c.harmonicCount; ++h)
            sum += spectrum[c.bins[h]];
        // Strictly greater: the first candidate offered keeps a tie, and NaN never wins.
        if (sum > record.salience[c.slot])
        {
            record.salience[c.slot] = sum;
            record.bestF0[c.slot] = c.f0;
            if (winners != nullptr)
                winners[c.slot] = int16_t(i);
        }
    }
}

void HarmonicSweep44(SalienceRecord& record, const float* spectrum)
{
    RunHarmonicSweep(HarmonicSweepTable44(), record, spectrum);
}

void HarmonicSweep48(SalienceRecord& record, const float* spectrum)
{
    RunHarmonicSweep(HarmonicSweepTable48(), record, spectrum);
}
