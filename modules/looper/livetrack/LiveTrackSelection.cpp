// The live track's selection of one group, the naming of its chord against the chord map, the
// chord map itself, and the stepping through a group's grips.
#include "modules/looper/chords/ChordDictionary.h"
#include "modules/looper/livetrack/LiveTrack.h"
#include "modules/looper/livetrack/LiveTrackChordNames.h"

#include <algorithm>

namespace
{
constexpr int kNameBound = 100; // a voicing names the selection only when nearer than this

// Open strings (0) and unplayed ones (-1) both add nothing, so frets -1 3 2 0 1 0 sum to 6.
int FrettedSum(const ChordVoicing& v) noexcept
{
    int sum = 0;
    for (const int8_t f : v.frets)
        sum += f > 0 ? f : 0;
    return sum;
}
} // namespace

// Fills the map in three passes: the dictionary's own voicings, then the grips found for each
// entry's notes in standard tuning, then a sort and removal of repeats per name. The position in a
// finished list matters, because IdentifySelectionChord stores it as selectionVoicing.
void LiveTrack::BuildChordMap()
{
    const ChordVoicing* entries = ChordDictionary::Entries();
    for (int i = 0; i < ChordDictionary::kVoicings; ++i)
        chordMap[entries[i].name].push_back(entries[i]);

    const GuitarTuning standard = GuitarTuning::Standard();
    std::vector<Grip> grips;
    for (int i = 0; i < ChordDictionary::kVoicings; ++i)
    {
        const ChordVoicing& entry = entries[i];
        uint8_t played[Grip::kStrings];
        int n = 0;
        // Unplayed strings are skipped, so the notes are packed at the front and n tells how many
        // of the slots are filled.
        for (int s = 0; s < Grip::kStrings; ++s)
            if (entry.frets[size_t(s)] >= 0)
                played[n++] = standard.NoteAt(s, entry.frets[size_t(s)]);
        grips.clear();
        GuitarTuning::FindGrips(standard, played, n, grips);
        auto& list = chordMap[entry.name];
        for (const Grip& g : grips)
        {
            ChordVoicing::Frets frets;
            for (int s = 0; s < Grip::kStrings; ++s)
                frets[size_t(s)] = g.Plays(s) ? int8_t(g[s]) : int8_t(-1);
            list.emplace_back(entry.name, frets);
        }
    }
    for (auto& [name, list] : chordMap)
    {
        // The sort puts voicings low on the neck first. It is stable, so among equal sums a
        // dictionary voicing stays ahead of the grips appended after it.
        std::stable_sort(list.begin(), list.end(),
                         [](const ChordVoicing& a, const ChordVoicing& b) { return FrettedSum(a) < FrettedSum(b); });
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
}

// Takes the note nearest to the time and widens the range both ways while the neighbours share its
// group, so a group has to lie contiguously in the list. With groups 4 4 5 5 5 6 and the nearest
// note at index 3, the selection is 2 up to, not including, 5.
void LiveTrack::SelectGroupAt(int32_t time)
{
    const juce::ScopedLock sl(lock);
    const int i = NearestNote(time, false, false, false);
    if (i < 0)
    {
        // A negative selectionFirst is what the chord naming and the grip stepping read as no
        // selection.
        selectionFirst = selectionEnd = -1;
        return;
    }
    const int32_t group = notes[size_t(i)].group;
    int first = i, end = i + 1;
    while (first > 0 && notes[size_t(first - 1)].group == group)
        --first;
    while (end < NumNotes() && notes[size_t(end)].group == group)
        ++end;
    selectionFirst = first;
    selectionEnd = end;
}

// Turns the selected notes into one voicing and looks for its nearest neighbour in every list of
// the chord map. The three results are reset first, so each early return leaves no stale name
// behind.
void LiveTrack::IdentifySelectionChord()
{
    const juce::ScopedLock sl(lock);
    selectionVoicing = selectionRoot = selectionQuality = -1;
    // The list may have become shorter since the selection was made, so the end is held to the
    // present count.
    const int first = std::max(selectionFirst, 0), end = std::min(selectionEnd, NumNotes());
    if (selectionFirst < 0)
        return;

    ChordVoicing built;
    int played = 0, lastNote = 0;
    for (int i = first; i < end; ++i)
    {
        const LiveTrackNote& n = notes[size_t(i)];
        if (n.dropped != 0)
            continue;
        const int string = n.string >= 0 && n.string < Grip::kStrings ? n.string : 0;
        // Counts strings, not notes: a second note on a string replaces the fret but is not
        // counted again.
        if (built.frets[size_t(string)] < 0)
            ++played;
        // The clamp keeps the fret within int8_t and above -1, which would read as an unplayed
        // string.
        built.frets[size_t(string)] = int8_t(std::clamp(tuning.FretOf(string, n.note), 0, 127));
        lastNote = n.note;
    }
    if (played == 0)
        return;

    const ChordVoicing* best = nullptr;
    int bestIndex = -1, bound = kNameBound;
    for (const auto& [name, list] : chordMap)
        for (size_t k = 0; k < list.size(); ++k)
        {
            const int d = built.DistanceTo(list[k]);
            // The strict comparison keeps the first of equally near voicings, in the order of the
            // map and then of the list.
            if (d < bound)
            {
                bound = d;
                best = &list[k];
                bestIndex = int(k);
            }
        }
    selectionVoicing = bestIndex;
    if (played == 1)
    {
        // A single note is its own root, whatever voicing was nearest; the second modulo keeps a
        // negative note in range, so -1 gives 11.
        selectionRoot = ((lastNote % 12) + 12) % 12;
        selectionQuality = -1;
        return;
    }
    if (best != nullptr)
    {
        selectionRoot = ChordRootOfName(best->name);
        selectionQuality = selectionRoot < 0 ? -1 : ChordQualityOfName(best->name);
    }
}

bool LiveTrack::NextGrip() { return StepGrip(1); }

bool LiveTrack::PreviousGrip() { return StepGrip(-1); }

// Moves the pin that holds a group's grip index, keyed by the grid time of its first selected
// note. Without a pin, the selected notes are matched against the group's grips and the match
// becomes the starting point. With four grips and a match at index 2, a step forward gives 3;
// another stays at 3 and still returns true.
bool LiveTrack::StepGrip(int step)
{
    const juce::ScopedLock sl(lock);
    if (selectionFirst < 0 || selectionFirst >= NumNotes())
        return false;
    const LiveTrackNote& head = notes[size_t(selectionFirst)];
    if (head.group < 0 || head.group >= int(gripLists.size()))
        return false;
    const std::vector<Grip>& grips = gripLists[size_t(head.group)];
    if (grips.empty())
        return false;
    const int32_t time = head.gridTime;
    auto pin = gripPins.find(time);
    if (pin == gripPins.end())
    {
        const GuitarTuning standard = GuitarTuning::Standard();
        Grip current;
        const int end = std::min(selectionEnd, NumNotes());
        for (int i = selectionFirst; i < end; ++i)
        {
            const LiveTrackNote& n = notes[size_t(i)];
            if (n.dropped != 0 || n.string < 0 || n.string >= Grip::kStrings)
                continue;
            const int fret = standard.FretOf(n.string, n.note);
            if (fret < 0 || fret >= Grip::kNotPlayed)
                return false; // no grip holds it
            current[n.string] = uint8_t(fret);
        }
        int found = -1;
        for (int k = 0; k < int(grips.size()); ++k)
            if (grips[size_t(k)] == current)
                found = k;
        if (found < 0)
            return false;
        pin = gripPins.emplace(time, found).first;
    }
    // A pin that names no grip (the list changed since) is held inside the list.
    int& index = pin->second;
    index = std::clamp(index, 0, int(grips.size()) - 1);
    if (step > 0 && index + 1 < int(grips.size()))
        ++index;
    else if (step < 0 && index > 0)
        --index;
    // The request is set before the wake-up, because the thread goes back to waiting if it finds
    // neither a request nor queued work.
    annotationRequest.store(true);
    notify();
    return true;
}
