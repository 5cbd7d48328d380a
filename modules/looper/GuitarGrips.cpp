/*
 * Finds the ways to finger a group of notes on six strings and ranks them by playing effort.
 * SearchGrips recurses once per note and tries the free strings; each completed grip is priced by
 * GripCost and stored in an ordered map under a key FreeKey has made unique. FindGrips reads that
 * map in cost order and keeps what one hand can span, and NearestGrip picks from its result by
 * distance to a reference.
 */
#include "modules/looper/GuitarTuning.h"
#include "modules/looper/livetrack/GripDistance.h"
#include "modules/looper/track/TrackNote.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace guitar_grips
{
constexpr uint8_t kHighestSearchFret = 23;
constexpr float kPinBonus = 100.0f;
constexpr float kKeyStep = 0.01f;

// The fret of a note on a string in the tuning's unsigned byte arithmetic: a note below the
// string wraps to a fret far above the neck.
uint8_t FretFor(const GuitarTuning& tuning, int string, int note) noexcept
{
    // With an open string at 64 and offset 0, note 60 gives -4, which becomes 252. One comparison
    // against the highest search fret therefore rejects notes that are too low as well as too
    // high.
    return uint8_t(note - tuning.open[string] - tuning.offset);
}

// Lower is better. Pins with a target price the grip by how far its mean pressed fret lies from
// the target, ignoring open strings; otherwise the price is the fret sum. Frets 3 2 0 0 0 3 cost 8
// by sum.
float GripCost(const Grip& grip, const std::vector<TrackNote>* pins, float target) noexcept
{
    float cost = 0.0f;
    int fretted = 0, fretSum = 0;
    for (int s = 0; s < Grip::kStrings; ++s)
        if (grip.Frets(s))
        {
            ++fretted;
            fretSum += grip[s];
        }
    if (pins != nullptr && target > 0.0001f && fretted > 0)
    {
        const float mean = float(fretSum) / float(fretted);
        cost = (target - mean) * (target - mean);
    }
    else
    {
        int sum = 0, high = 0, low = 22;
        for (int s = 0; s < Grip::kStrings; ++s)
            if (grip.Plays(s))
            {
                sum += grip[s];
                high = std::max<int>(high, grip[s]);
                low = std::min<int>(low, grip[s]);
            }
        // Open strings count as fret 0 here, so an open string beside fret 7 has a spread of 7 and
        // costs 7 + 7 = 14.
        cost = float(sum);
        if (high - low >= 6)
            cost += float(high - low);
    }
    // Matches can push the cost below zero: a fret sum of 12 with one pin met becomes -88 and
    // sorts ahead of unpinned grips.
    if (pins != nullptr)
        for (int s = 0; s < Grip::kStrings; ++s)
            if (grip.Plays(s))
                for (const TrackNote& pin : *pins)
                    if (pin.string == s && pin.fret == grip[s])
                        cost -= kPinBonus;
    return cost;
}

// The first key from cost upward, in steps of 0.01, that the map does not hold yet. Where the
// step no longer changes the key it takes the next float instead, and where no larger float is
// left it walks down, so that every grip still gets a key of its own.
float FreeKey(const RankedGrips& grips, float cost) noexcept
{
    while (grips.count(cost) != 0)
    {
        // At large costs floats lie too far apart for the step: a target of 1000 gives costs near
        // 990000, where neighbours are 0.0625 apart and adding 0.01 changes nothing.
        float next = cost + kKeyStep;
        if (next == cost)
            next = std::nextafter(cost, INFINITY);
        if (std::isinf(next))
            break;
        cost = next;
    }
    while (grips.count(cost) != 0)
        cost = std::nextafter(cost, -INFINITY);
    return cost;
}

int LegalCount(const uint8_t* notes, int n) noexcept
{
    if (n < 0)
        return 0;
    // A null list with a positive count becomes seven, one more than the strings, so the search
    // refuses it. A negative count acts as an empty list.
    return notes == nullptr && n > 0 ? Grip::kStrings + 1 : n;
}
} // namespace guitar_grips

bool GuitarTuning::SearchGrips(const GuitarTuning& tuning, RankedGrips& grips, const uint8_t* notes, int n,
                               const Grip& grip, const std::vector<TrackNote>* pins, float target)
{
    using namespace guitar_grips;
    n = LegalCount(notes, n);
    if (n > Grip::kStrings)
        return false;
    // Notes are placed from the last to the first. Each branch works on its own copy of the grip,
    // so trying one string leaves the grip unchanged for the next.
    if (n > 0)
    {
        const uint8_t note = notes[n - 1];
        for (int s = 0; s < Grip::kStrings; ++s)
        {
            if (grip.Plays(s))
                continue;
            const uint8_t fret = FretFor(tuning, s, note);
            if (fret > kHighestSearchFret)
                continue;
            Grip next = grip;
            next[s] = fret;
            SearchGrips(tuning, grips, notes, n - 1, next, pins, target);
        }
        return false;
    }
    if (!std::isfinite(target))
        target = 0.0f;
    // The map would silently ignore a second grip with an equal key, so ties need FreeKey: two
    // grips costing 8 are stored at about 8.00 and 8.01.
    grips.emplace(FreeKey(grips, GripCost(grip, pins, target)), grip);
    return true;
}

bool GuitarTuning::RankGrips(const GuitarTuning& tuning, const uint8_t* notes, int n, RankedGrips& grips,
                             const std::vector<TrackNote>* pins, float target)
{
    // The result is that of the outermost level, so a non-empty list answers false even when grips
    // were stored; look at the map instead.
    return SearchGrips(tuning, grips, notes, n, Grip(), pins, target);
}

void GuitarTuning::FindGrips(const GuitarTuning& tuning, const uint8_t* notes, int n, std::vector<Grip>& out)
{
    RankedGrips grips;
    SearchGrips(tuning, grips, notes, n, Grip(), nullptr, 0.0f);
    for (const auto& [cost, grip] : grips)
    {
        int low = 255, high = 0;
        for (int s = 0; s < Grip::kStrings; ++s)
            if (grip.Frets(s))
            {
                low = std::min<int>(low, grip[s]);
                high = std::max<int>(high, grip[s]);
            }
        // Open strings do not widen the hand: pressed frets 5 to 9 pass and 5 to 10 fail.
        if (high == 0 || high - low <= 4)
            out.push_back(grip);
    }
}

Grip GuitarTuning::NearestGrip(const GuitarTuning& tuning, const uint8_t* notes, int n, const Grip& reference)
{
    std::vector<Grip> held;
    FindGrips(tuning, notes, n, held);
    Grip nearest;
    int best = 10000;
    for (const Grip& grip : held)
    {
        const int d = int(GripDistance(grip, reference));
        // The strict comparison leaves a tie with the earlier, cheaper grip.
        if (d < best)
        {
            nearest = grip;
            best = d;
        }
    }
    return nearest;
}

bool GuitarTuning::PlaceNote(const GuitarTuning& tuning, int string, int note, Grip& grip)
{
    // The range test must come first, because Plays indexes the fret array unchecked.
    if (string < 0 || string >= Grip::kStrings || grip.Plays(string))
        return false;
    const uint8_t fret = guitar_grips::FretFor(tuning, string, note);
    if (fret > guitar_grips::kHighestSearchFret)
        return false;
    grip[string] = fret;
    return true;
}
