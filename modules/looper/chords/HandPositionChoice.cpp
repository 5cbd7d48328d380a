/*
 * Picks one candidate grip for each onset group in a range, then prices the picks as a whole. The
 * first pass rates each group's candidates by themselves against the target and records an index
 * per group. The second pass reads the picked grips back through those indices to gather the
 * distinct positions and the fret range, which scale the summed distances into the cost.
 */
#include "modules/looper/chords/HandPositionChoice.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace hand_position_choice
{
constexpr int kNoLowest = 100;

const std::vector<Grip>* CandidatesOf(const ChordChooserGroups& groups, int g) noexcept
{
    return g >= 0 && g < groups.count && groups.candidates != nullptr ? &groups.candidates[g] : nullptr;
}

int PinnedOf(const ChordChooserGroups& groups, int g) noexcept
{
    return g >= 0 && g < groups.count && groups.pinned != nullptr ? groups.pinned[g] : -1;
}

// How far the grip keeps the hand from the target: the distance of its mean fretted position,
// and far more when it reaches below the target.
float Rating(const Grip& grip, float target) noexcept
{
    // Open strings stay out of the mean. Frets 5, 7, 7 against target 5 give a mean of 6.33 and a
    // distance of 1.33; against target 6 the 5 lies below, giving 0.33 + 1000. A grip with nothing
    // fretted rates as the target itself, without the penalty.
    int sum = 0, fretted = 0, lowest = kNoLowest;
    for (int s = 0; s < Grip::kStrings; ++s)
        if (grip.Frets(s))
        {
            sum += grip[s];
            ++fretted;
            lowest = std::min<int>(lowest, grip[s]);
        }
    const float average = fretted > 0 ? float(sum) / float(fretted) : 0.0f;
    float distance = std::fabs(target - average);
    if (lowest != kNoLowest && float(lowest) < target)
        distance += 1000.0f;
    return distance;
}
} // namespace hand_position_choice

HandPositionChoice ChooseGripsForHandPosition(const ChordChooserGroups& groups, int first, int end, float target,
                                              int* chosen)
{
    using namespace hand_position_choice;
    // An empty range costs 0, not the largest float, and leaves chosen untouched.
    if (first >= end)
        return {};
    float total = 0.0f;
    bool everyGroupChose = true;
    std::vector<int> choices;
    for (int g = first; g < end; ++g)
    {
        const std::vector<Grip>* candidates = CandidatesOf(groups, g);
        const int pinned = PinnedOf(groups, g);
        float best = FLT_MAX;
        int choice = 0;
        bool usable = false;
        if (candidates != nullptr)
            for (int j = 0; j < int(candidates->size()); ++j)
            {
                // A pin beyond the end of the list matches no candidate, which leaves the group
                // unusable.
                if (pinned >= 0 && j != pinned)
                    continue;
                usable = true;
                const float distance = Rating((*candidates)[size_t(j)], target);
                // Strictly less, so the earlier of two equally distant candidates wins.
                if (distance < best)
                {
                    best = distance;
                    choice = j;
                }
            }
        everyGroupChose = everyGroupChose && usable;
        // Unusable groups push a 0 too, because the second pass and the caller index by g - first.
        choices.push_back(choice);
        total += best;
    }
    if (chosen != nullptr)
        std::copy(choices.begin(), choices.end(), chosen);

    // A set, so a string and fret shared by several groups counts once.
    std::set<std::pair<int, int>> played;
    int lowest = kNoLowest, highest = 0;
    bool fretted = false;
    for (int g = first; g < end; ++g)
    {
        const std::vector<Grip>* candidates = CandidatesOf(groups, g);
        if (candidates == nullptr || candidates->empty())
            continue;
        const Grip& grip = (*candidates)[size_t(choices[size_t(g - first)])];
        for (int s = 0; s < Grip::kStrings; ++s)
        {
            if (!grip.Plays(s))
                continue;
            played.insert({ s, grip[s] });
            if (grip[s] > 0)
            {
                fretted = true;
                lowest = std::min<int>(lowest, grip[s]);
                highest = std::max<int>(highest, grip[s]);
            }
        }
    }
    // Without this the sentinel 100 would be returned as a fret and would widen the range.
    if (!fretted)
        lowest = 0;
    HandPositionChoice result;
    result.lowestFret = lowest;
    // Frets 5 to 8, six distinct positions and a total of 2 cost (0.3 + 6) * 2 = 12.6.
    result.cost = everyGroupChose ? (float(std::abs(lowest - highest)) / 10.0f + float(played.size())) * total : FLT_MAX;
    return result;
}
