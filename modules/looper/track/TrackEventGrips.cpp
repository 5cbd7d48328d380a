/*
 * Moves an event's notes onto grips a hand can hold and adds notes on strings left free.
 * ChooseGrip and AdoptNearestGrip get candidate grips from GuitarTuning and write the chosen one's
 * strings and frets into the notes. The methods that complete or fill a chord keep the existing
 * notes and search free strings for chord tones in the four frets from the hand position up.
 * CompleteWithRootAndFifth finds the root anew, while FillInnerString relies on the stored one.
 */
#include "modules/looper/livetrack/GripDistance.h"
#include "modules/looper/track/ChordRecognition.h"
#include "modules/looper/track/TrackEvent.h"

#include <algorithm>

namespace track_event_grips
{
int MidiNotes(const TrackEvent& event, uint8_t* midi)
{
    const int n = int(std::min<size_t>(event.notes.size(), Grip::kStrings));
    for (int i = 0; i < n; ++i)
        midi[i] = uint8_t(event.NoteOf(event.notes[size_t(i)]));
    return n;
}

// Highest played fret less the lowest pressed one (frets 1..99); 0 for an open grip.
int Span(const Grip& grip) noexcept
{
    // low starts one above the highest fret counted as pressed, so an unchanged 100 means nothing
    // is pressed. Frets 0 2 2 1 0 0 give 2 - 1 = 1.
    int low = 100, high = 0;
    for (int s = 0; s < Grip::kStrings; ++s)
        if (grip.Plays(s))
        {
            high = std::max<int>(high, grip[s]);
            if (grip[s] >= 1 && grip[s] <= 99)
                low = std::min<int>(low, grip[s]);
        }
    return low == 100 ? 0 : high - low;
}

float AverageFret(const TrackEvent& event) noexcept
{
    // Open strings do not show where the hand lies, so they stay out of the mean: frets 0, 5 and 7
    // average 6, not 4.
    int sum = 0, count = 0;
    for (const TrackNote& n : event.notes)
        if (n.fret > 0)
        {
            sum += n.fret;
            ++count;
        }
    return count > 0 ? float(sum) / float(count) : 0.0f;
}

// Strings above the lowest used one that have no note, in order.
std::vector<int> FreeUpperStrings(const TrackEvent& event)
{
    uint8_t frets[Grip::kStrings];
    event.StringFrets(frets, Grip::kStrings);
    std::vector<int> free;
    // Turns true at the lowest used string. With strings 0 and 2 used, the result is 1, 3, 4, 5.
    // The list is a snapshot, so callers can add notes while they walk through it.
    bool passed = false;
    for (int s = 0; s < Grip::kStrings; ++s)
    {
        if (frets[s] != Grip::kNotPlayed)
            passed = true;
        else if (passed)
            free.push_back(s);
    }
    return free;
}

void AddSilentNote(TrackEvent& event, int string, int fret, uint8_t velocity = 0)
{
    TrackNote note { uint8_t(string), uint8_t(fret) };
    note.velocity = velocity;
    event.AddNote(std::move(note));
}
} // namespace track_event_grips

bool TrackEvent::ChooseGrip(const TrackEvent* previous)
{
    if (notes.size() > size_t(Grip::kStrings))
        return false;
    uint8_t midi[Grip::kStrings];
    int n = track_event_grips::MidiNotes(*this, midi);
    const std::vector<TrackNote>* pins = previous != nullptr ? &previous->notes : nullptr;
    const float target = previous != nullptr ? track_event_grips::AverageFret(*previous) : 0.0f;
    RankedGrips grips;
    GuitarTuning::RankGrips(tuning, midi, n, grips, pins, target);
    while (grips.empty() && n > 0)
    {
        // The lowest note goes from the list and the last note from the event: the notes left
        // are rewritten onto the grip of the rest.
        uint8_t* lowest = std::min_element(midi, midi + n);
        // The rotation carries the lowest note to the end and keeps the order of the rest, so
        // lowering n cuts it off: 64 40 55 becomes 64 55 40, then n is 2.
        std::rotate(lowest, lowest + 1, midi + n);
        --n;
        notes.pop_back();
        GuitarTuning::RankGrips(tuning, midi, n, grips, pins, target);
    }
    for (const auto& [cost, grip] : grips)
    {
        // Frets 3 to 7 span 4 and pass; 3 to 8 are skipped and the next dearer grip is tried.
        if (track_event_grips::Span(grip) > 4)
            continue;
        // Notes and played strings are paired by order, not by pitch: the first note goes to the
        // lowest played string, and so on. A single note may change pitch, but it keeps its
        // velocity, length and other fields.
        size_t k = 0;
        for (int s = 0; s < Grip::kStrings && k < notes.size(); ++s)
            if (grip.Plays(s))
            {
                notes[k].string = uint8_t(s);
                notes[k].fret = grip[s];
                ++k;
            }
        return true;
    }
    // Notes popped in the loop above are not put back when the answer is false.
    return false;
}

void TrackEvent::AdoptNearestGrip(const TrackEvent& previous)
{
    // The previous event's frets take the form of a grip so that GripDistance can compare them
    // with the candidates.
    Grip before;
    previous.StringFrets(before.frets, Grip::kStrings);
    std::vector<Grip> grips;
    FindGrips(grips);
    if (grips.empty())
        return; // nothing holds the notes: keep them as they are
    const Grip* nearest = &grips[0];
    float best = GripDistance(grips[0], before);
    for (const Grip& g : grips)
    {
        const float d = GripDistance(g, before);
        // Strictly less, so of two equally near grips the earlier and cheaper one stays.
        if (d < best)
        {
            best = d;
            nearest = &g;
        }
    }
    // nearest points into grips, not into the notes, so it outlives the clear. The new notes start
    // from default fields: tags, flags, fingers and attachments of the old ones are gone, as are
    // notes past the sixth.
    notes.clear();
    for (int s = 0; s < Grip::kStrings; ++s)
        if (nearest->Plays(s))
        {
            TrackNote note { uint8_t(s), (*nearest)[s] };
            note.velocity = 100;
            note.length = 4;
            notes.push_back(std::move(note));
        }
}

bool TrackEvent::CompleteWithRootAndFifth(int& handPosition)
{
    if (notes.size() <= 3)
        return false;
    // FindRoot also stores root and quality, so both are renewed even when a missing fifth ends
    // the call.
    const int rootClass = PitchClassOf(FindRoot());
    const int fifthClass = PitchClassOf(rootClass + 7);
    if (!ContainsNote(fifthClass, false))
        return false;
    // Read before anything is added: with frets 2 and 3 pressed the position is 2, but a new open
    // string would turn it into 0.
    const int c = HandPosition();
    const auto sounds = [&](int s, int f, int pitchClass) { return PitchClassOf(tuning.NoteAt(s, f)) == pitchClass; };
    for (int s : track_event_grips::FreeUpperStrings(*this))
    {
        int fret = -1;
        // The root is tried on all four frets before the fifth, so a root at c + 3 wins over a
        // fifth at c.
        for (int pitchClass : { rootClass, fifthClass })
            for (int f = c; f <= c + 3 && fret < 0; ++f)
                if (sounds(s, f, pitchClass))
                    fret = f;
        // The open string is the last resort; with c at 0 the window above has already covered it.
        if (fret < 0 && c != 0 && (sounds(s, 0, rootClass) || sounds(s, 0, fifthClass)))
            fret = 0;
        if (fret >= 0)
            track_event_grips::AddSilentNote(*this, s, fret);
    }
    // Reached even when no free string took a note. The earlier returns leave handPosition
    // untouched.
    handPosition = c;
    return true;
}

void TrackEvent::CompleteWithChordTones()
{
    if (notes.size() < 4)
        return;
    const int c = HandPosition();
    // Collected once; the notes added below only repeat these classes, so the table stays right.
    bool classes[12] = {};
    for (const TrackNote& n : notes)
        classes[PitchClassOf(NoteOf(n))] = true;
    for (int s : track_event_grips::FreeUpperStrings(*this))
    {
        int fret = -1;
        // No tone is preferred here: the lowest fret in the window with a known class wins.
        for (int f = c; f <= c + 3 && fret < 0; ++f)
            if (classes[PitchClassOf(tuning.NoteAt(s, f))])
                fret = f;
        if (fret < 0 && c != 0 && classes[PitchClassOf(tuning.NoteAt(s, 0))])
            fret = 0;
        if (fret >= 0)
            track_event_grips::AddSilentNote(*this, s, fret);
    }
}

void TrackEvent::FillInnerString(uint8_t velocity)
{
    if (notes.size() < 2)
        return;
    uint8_t map[kStringLimit];
    StringFrets(map, kStringLimit);
    const auto used = [&](int s) { return map[s] != 255; };
    // This shape gets its note without asking for root or fifth. With open strings 1, 2 and 3
    // lying 5, 10 and 15 semitones above the lowest, the three notes sound at 8, 12 and 15, a
    // major triad.
    if (map[1] == 3 && map[3] == 0 && !used(2))
    {
        track_event_grips::AddSilentNote(*this, 2, 2, velocity);
        // used() reads the map and not the notes, so the map must follow each added note.
        map[2] = 2;
    }
    const int c = HandPosition();
    // The stored root is taken as it stands, so it has to be set before this call.
    const int rootClass = PitchClassOf(root);
    const int fifthClass = PitchClassOf(rootClass + 7);
    // One gap at most is filled, the lowest first, and both neighbours of the free string must be
    // in use.
    const int s = used(1) && used(3) && !used(2) ? 2 : used(2) && used(4) && !used(3) ? 3 : used(3) && used(5) && !used(4) ? 4 : -1;
    if (s < 0)
        return;
    const int n = tuning.NoteAt(s, c);
    // The break leaves only the inner loop. The map entry written before it keeps the fifth from
    // landing on the string the root has just taken.
    for (int pitchClass : { rootClass, fifthClass })
        for (int u = 0; u <= 3; ++u)
            if (PitchClassOf(n + u) == pitchClass && !used(s))
            {
                track_event_grips::AddSilentNote(*this, s, c + u, velocity);
                map[s] = uint8_t(c + u);
                break;
            }
}
