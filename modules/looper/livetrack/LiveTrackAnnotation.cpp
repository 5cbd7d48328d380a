// The live track's annotation pass: after every change the whole note list is annotated afresh
// for a guitar display.
#include "modules/looper/livetrack/LiveTrackAnnotation.h"
#include "modules/looper/livetrack/ChordChooser.h"
#include "modules/looper/livetrack/LiveTrack.h"
#include "modules/looper/livetrack/LiveTrackAnnotators.h"
#include "modules/looper/livetrack/MelodyLineFinder.h"
#include "modules/looper/livetrack/OnsetQuantiser.h"

#include <algorithm>
#include <array>

namespace
{
bool OnString(int string) noexcept { return string >= 0 && string < Grip::kStrings; }

// Which of the remaining notes of a group no grip holds is let go: a second note fixed to one
// string (from the last note back), else a free note on a string some note is fixed to, else
// the quietest and shortest, a fixed note counting a hundred times.
size_t NoteToDrop(const std::vector<LiveTrackNote*>& remaining)
{
    std::array<int, Grip::kStrings> fixedOn {};
    // Going backwards, the note that brings a string's count to 2 is returned, so the later of the
    // two outlives this call. Past this loop no string counts more than one fixed note.
    for (size_t i = remaining.size(); i-- > 0;)
    {
        const int s = remaining[i]->fixedString;
        if (OnString(s) && ++fixedOn[size_t(s)] == 2)
            return i;
    }
    for (size_t i = 0; i < remaining.size(); ++i)
    {
        const LiveTrackNote& n = *remaining[i];
        if (OnString(n.string) && n.fixedString < 0 && fixedOn[size_t(n.string)] > 0)
            return i;
    }
    size_t weakest = 0;
    double least = 0.0;
    for (size_t i = 0; i < remaining.size(); ++i)
    {
        const LiveTrackNote& n = *remaining[i];
        // A free note of level 80 and length 10 weighs 800, a fixed one of level 20 and length 5
        // weighs 10000, so the free one goes. The product is formed in double because level times
        // length can exceed int32. On equal weights the earlier note goes.
        const double weight = double(n.level) * double(n.length) * (n.fixed == -1 ? 100.0 : 1.0);
        if (i == 0 || weight < least)
        {
            least = weight;
            weakest = i;
        }
    }
    return weakest;
}
} // namespace

// True means at least one grip is left for the whole group; on false the list is empty, whichever
// check failed.
bool FindGroupGrips(const std::vector<LiveTrackNote*>& group, std::vector<Grip>& grips)
{
    grips.clear();
    if (group.size() > size_t(Grip::kStrings))
        return false;
    uint8_t midi[Grip::kStrings];
    int n = 0;
    for (const LiveTrackNote* note : group)
    {
        if (note->note < 0 || note->note > 127)
            return false; // no string sounds it
        midi[n++] = uint8_t(note->note);
    }
    const GuitarTuning standard = GuitarTuning::Standard();
    GuitarTuning::FindGrips(standard, midi, n, grips);
    // Each fixed note keeps only the grips that hold its fret on its own string. If it has no
    // valid string or fret, the list empties and the group fails.
    for (const LiveTrackNote* note : group)
    {
        if (note->fixed != -1)
            continue;
        const int s = note->string;
        const int fret = OnString(s) ? standard.FretOf(s, note->note) : -1;
        grips.erase(std::remove_if(grips.begin(), grips.end(),
                                   [&](const Grip& g) { return !OnString(s) || fret < 0 || g[s] != fret; }),
                    grips.end());
    }
    return !grips.empty();
}

void AssignStringsFromGrip(const std::vector<LiveTrackNote*>& group, const Grip& grip)
{
    const GuitarTuning standard = GuitarTuning::Standard();
    // The first string in index order that sounds the note wins; a note the grip does not sound
    // keeps the string it had.
    for (LiveTrackNote* note : group)
        for (int s = 0; s < Grip::kStrings; ++s)
            if (grip.Plays(s) && int(standard.NoteAt(s, grip[s])) == note->note)
            {
                note->string = s;
                break;
            }
}

void LiveTrack::NumberGroupsAndRuns()
{
    const int count = NumNotes();
    // 1. A group leaves the line unless all of it is on it.
    for (int first = 0; first < count;)
    {
        int end = first;
        bool all = true;
        for (; end < count && notes[size_t(end)].group == notes[size_t(first)].group; ++end)
            all = all && notes[size_t(end)].line != 0;
        if (!all)
            for (int i = first; i < end; ++i)
                notes[size_t(i)].line = 0;
        first = end;
    }
    // 2. A line note needs a line neighbour.
    for (int i = 0; i < count; ++i)
    {
        const bool before = i > 0 && notes[size_t(i - 1)].line != 0;
        const bool after = i + 1 < count && notes[size_t(i + 1)].line != 0;
        // Clearing in place is harmless to later tests: a note cleared here already has no
        // neighbour on the line, so none loses its support.
        if (!before && !after)
            notes[size_t(i)].line = 0;
    }
    // 3. Groups from 1; every line note stands alone.
    int32_t group = 1, previousOld = 0;
    for (int i = 0; i < count; ++i)
    {
        LiveTrackNote& n = notes[size_t(i)];
        const int32_t old = n.group;
        // previousOld is needed because the previous note's group is already overwritten. Old
        // groups 0, 0, 1, 1 with only the last two notes on the line become 1, 1, 2, 3.
        if (i > 0 && (n.line != 0 || notes[size_t(i - 1)].line != 0 || old != previousOld))
            ++group;
        previousOld = old;
        n.group = group;
    }
    // 4. The line's runs.
    int32_t run = 1;
    for (int i = 0; i < count; ++i)
    {
        LiveTrackNote& n = notes[size_t(i)];
        if (n.line == 0)
            continue;
        // The previous note may already hold its run number, which is never 0, so the test still
        // works. Line marks 1, 1, 0, 1 become 1, 1, 0, 2; a take that opens off the line starts
        // with run 2.
        if (i > 0 && notes[size_t(i - 1)].line == 0)
            ++run;
        n.line = run;
    }
}

void LiveTrack::GroupAndPrune()
{
    const int count = NumNotes();
    int groups = 0;
    for (int i = 0; i < count; ++i)
        groups += i == 0 || notes[size_t(i)].gridTime != notes[size_t(i - 1)].gridTime ? 1 : 0;
    // Lists past this take's groups are emptied too, or grips from an earlier, longer take would
    // linger.
    for (auto& list : gripLists)
        list.clear();
    if (groups > int(gripLists.size()))
        gripLists.resize(size_t(groups));

    std::vector<LiveTrackNote*> group, remaining;
    for (int index = 0, number = 0; index < count; ++number)
    {
        group.clear();
        index = CollectOnsetGroup(index, group);
        for (LiveTrackNote* n : group)
        {
            // The number doubles as the index into gripLists and replaces the one
            // NumberGroupsAndRuns gave.
            n->group = number;
            // Every note starts out dropped; only those in a playable remainder are brought back
            // below.
            n->dropped = 1;
        }
        // Of equal MIDI notes the longest stays, the later on equal lengths.
        remaining.clear();
        for (size_t i = 0; i < group.size(); ++i)
        {
            bool beaten = false;
            // Lengths 5, 9, 9 on one MIDI note leave only the third.
            for (size_t j = 0; j < group.size() && !beaten; ++j)
                beaten = j != i && group[j]->note == group[i]->note
                         && (group[j]->length > group[i]->length || (group[j]->length == group[i]->length && j > i));
            if (!beaten)
                remaining.push_back(group[i]);
        }
        std::vector<Grip>& grips = gripLists[size_t(number)];
        // Each failed try removes one note, so the loop ends. If even the last note has no grip,
        // the whole group stays dropped with an empty list.
        while (!remaining.empty())
        {
            if (FindGroupGrips(remaining, grips))
            {
                for (LiveTrackNote* n : remaining)
                    n->dropped = 0;
                break;
            }
            remaining.erase(remaining.begin() + std::ptrdiff_t(NoteToDrop(remaining)));
        }
    }
}

bool LiveTrack::RunAnnotationPass(bool purge)
{
    // Held for the whole pass, so PlayBack's try-lock fails meanwhile and the audio thread skips
    // its step instead of waiting.
    const juce::ScopedLock sl(lock);
    if (notes.empty())
        return true;
    const auto stopping = [this] { return threadShouldExit(); };

    if (GripAnnotator { stopping }.Annotate(*this); stopping())
        return false;
    lineFinder->Score(notes, frameLength.load(), 0);
    lineFinder->MarkLine(notes);
    if (stopping())
        return false;
    NumberGroupsAndRuns();
    quantiser->Quantise(notes, sixteenth.load());
    if (stopping())
        return false;
    // Must follow Quantise, since it groups by the grid times, and precede the chord steps, which
    // take the grip lists it fills.
    GroupAndPrune();
    if (stopping())
        return false;
    if (ChordAnnotator { stopping }.Annotate(*this); stopping())
        return false;
    chordChooser->Prepare(notes, gripPins, gripLists);
    chordChooser->ChooseChords(notes, positionPins, segmentPositions);
    if (stopping())
        return false;

    std::vector<LiveTrackNote*> group;
    for (int index = 0; index < NumNotes();)
    {
        group.clear();
        const int first = index;
        index = CollectGripGroup(index, group);
        const int g = notes[size_t(first)].group;
        const int chosen = chordChooser->ChosenGrip(g);
        // With no valid choice, as for a group whose list is empty, the notes keep their present
        // strings.
        if (chosen >= 0 && chosen < int(GripList(g).size()))
            AssignStringsFromGrip(group, GripList(g)[size_t(chosen)]);
    }
    // Purging comes last, so a pass that stops early removes nothing. The remaining notes keep
    // their order, which PlayBack's binary search by onset relies on.
    if (purge)
        notes.erase(std::remove_if(notes.begin(), notes.end(), [](const LiveTrackNote& n) { return n.dropped != 0; }),
                    notes.end());
    return true;
}
