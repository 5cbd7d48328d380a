/*
 * Turns a note list into a hand position per chord segment and a grip index per onset group.
 * Prepare has to run first with the same notes: it sizes the candidate, pin and result tables that
 * ChooseChords then reads and fills. ChooseChords cuts the notes into runs of equal segment
 * number, gives each run's groups to ChooseGripsForHandPosition, and carries the resulting
 * position on as the target of the next run.
 */
#include "modules/looper/livetrack/ChordChooser.h"
#include "modules/looper/chords/HandPositionChoice.h"

#include <algorithm>
#include <cfloat>

ChordChooser::ChordChooser()
{
    pinned.reserve(size_t(kReserved));
    chosen.reserve(size_t(kReserved));
    choice.reserve(size_t(kReserved));
}

void ChordChooser::Prepare(const std::vector<LiveTrackNote>& notes, const std::map<int32_t, int32_t>& gripPins,
                           const std::vector<std::vector<Grip>>& gripLists)
{
    // A group whose notes were all dropped has no grip; it stands in the choice as one that plays
    // no string, so that it costs the hand nothing and the other groups of its segment still
    // get their grips and strings.
    const int groups = notes.empty() ? 0 : std::clamp(notes.back().group + 1, 0, int(gripLists.size()));
    // The last note's group sets the count, capped by the lists at hand: a last group of 4 with
    // three lists gives 3 groups.
    candidates.assign(gripLists.begin(), gripLists.begin() + groups);
    for (auto& list : candidates)
        if (list.empty())
            list.push_back(Grip());
    pinned.assign(size_t(groups), -1);
    chosen.assign(size_t(groups), -1);
    // When notes of one group meet different pins, the last one in list order decides.
    for (const LiveTrackNote& n : notes)
        if (const auto pin = gripPins.find(n.gridTime); pin != gripPins.end() && n.group >= 0 && n.group < groups)
            pinned[size_t(n.group)] = pin->second;
}

int ChordChooser::ChosenGrip(int group) const noexcept
{
    return group >= 0 && group < GroupCount() ? chosen[size_t(group)] : -1;
}

void ChordChooser::ChooseChords(const std::vector<LiveTrackNote>& notes, const std::map<int32_t, int32_t>& positionPins,
                                std::vector<int32_t>& positions)
{
    const int count = int(notes.size());
    const int groups = GroupCount();
    if (count == 0 || int(candidates.size()) < groups)
        return;
    const ChordChooserGroups view { candidates.data(), pinned.data(), groups };
    float hint = 0.0f;
    for (int first = 0; first < count;)
    {
        const int32_t segment = notes[size_t(first)].chordSegment;
        int next = first;
        while (next < count && notes[size_t(next)].chordSegment == segment)
            ++next;
        // The run covers groups e up to but not including c. Runs with groups 0, 0, 1 and then 2,
        // 2 give 0 to 2 and 2 to 3. Holding c at e or above keeps the size c - e from going
        // negative.
        const int e = std::clamp(notes[size_t(first)].group, 0, groups);
        const int c = std::clamp(next < count ? notes[size_t(next)].group : notes.back().group + 1, e, groups);
        if (const auto pin = positionPins.find(notes[size_t(first)].gridTime); pin != positionPins.end())
            hint = float(pin->second);
        choice.assign(size_t(c - e), 0);
        const HandPositionChoice result = ChooseGripsForHandPosition(view, e, c, hint, choice.data());
        int32_t position = 0;
        // At the largest cost the groups keep the -1 that Prepare gave them.
        if (result.cost < FLT_MAX)
        {
            position = result.lowestFret;
            std::copy(choice.begin(), choice.end(), chosen.begin() + e);
        }
        // A segment number outside this range gets no entry in positions, yet its grips and its
        // hint still count.
        if (segment >= 0 && segment <= count + 1) // numbers a chord search gave
        {
            if (size_t(segment) >= positions.size())
                positions.resize(size_t(segment) + 1, 0);
            positions[size_t(segment)] = position;
        }
        // A failed segment passes on 0, so the next one aims at the nut unless a position pin
        // replaces the hint.
        hint = float(position);
        first = next;
    }
}
