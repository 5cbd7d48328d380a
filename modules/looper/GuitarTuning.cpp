/*
 * Builds string tunings from lists, bytes or note sets and answers pitch and position questions
 * about them. The note queries add the offset through OpenNote or NoteAt, while set conversion,
 * text output and the edits work on the stored open notes without it. Loops over the strings in
 * use take their bound from countOf, whereas access to a single string is checked against the
 * array size, so a string beyond the count can still be read.
 */
#include "modules/looper/GuitarTuning.h"
#include "modules/framework/NoteConversions.h"
#include "modules/looper/track/TrackNote.h"

#include <algorithm>

namespace
{
// The seventh entry lies outside the standard count of six but continues a fourth above the sixth
// string, so string 6 has a usable note when asked for.
constexpr uint8_t kStandardOpen[GuitarTuning::kMaxStrings] = { 40, 45, 50, 55, 59, 64, 69 };

bool validString(int s) noexcept { return s >= 0 && s < GuitarTuning::kMaxStrings; }

// Wraps into 0 to 255: 256 becomes 0 and -1 becomes 255.
uint8_t byte(int v) noexcept { return uint8_t(v & 0xff); }

// The count is a public byte that may hold more than seven; the cap keeps loops inside the open
// array.
int countOf(const GuitarTuning& t) noexcept { return std::min<int>(t.count, GuitarTuning::kMaxStrings); }

// The notes of a set in ascending order; answers how many there are (at most 64).
int notesOf(NoteSet set, int* out) noexcept
{
    // The caller's array needs room for 64 entries. Bits 0 and 12 give notes 28 and 40.
    int n = 0;
    for (int k = 0; k < 64; ++k)
        if ((set >> k) & 1u)
            out[n++] = GuitarTuning::kFirstSetNote + k;
    return n;
}
}

GuitarTuning GuitarTuning::Standard() noexcept
{
    GuitarTuning t;
    t.count = 6;
    std::copy(std::begin(kStandardOpen), std::end(kStandardOpen), t.open);
    return t;
}

int GuitarTuning::StandardNoteAt(int string, int fret) noexcept
{
    // Fret 255 marks an unplayed string. String 5 at fret 3 gives 64 + 3 = 67, without byte
    // wrapping.
    if (fret == 255 || string < 0 || string > 5)
        return 0;
    return kStandardOpen[string] + fret;
}

GuitarTuning GuitarTuning::FromNoteSet(NoteSet notes) noexcept
{
    int list[64];
    const int n = notesOf(notes, list);
    GuitarTuning t;
    // The set arrives in ascending order, so when it has more than seven notes the highest are
    // left out.
    t.count = uint8_t(std::min(n, kMaxStrings));
    for (int i = 0; i < t.count; ++i)
        t.open[i] = byte(list[i]);
    return t;
}

GuitarTuning GuitarTuning::FromList(std::vector<int>& notes)
{
    // Swapping empties the caller's list even on the early return, where an empty list yields the
    // standard tuning.
    std::vector<int> taken;
    taken.swap(notes);
    if (taken.empty())
        return Standard();
    GuitarTuning t;
    const int n = std::min(int(taken.size() & 0xff), kMaxStrings);
    t.count = uint8_t(n);
    for (int i = 0; i < kMaxStrings; ++i)
        t.open[i] = i < n ? byte(taken[size_t(i)]) : byte(t.open[i - 1] + 5);
    return t;
}

GuitarTuning GuitarTuning::FourStrings(int a, int b, int c, int d) noexcept
{
    GuitarTuning t;
    t.count = 4;
    // The three notes past the fourth string follow the standard intervals: 40 45 50 55 is
    // continued by 59 64 69.
    const int notes[] = { a, b, c, d, d + 4, d + 9, d + 14 };
    for (int i = 0; i < kMaxStrings; ++i)
        t.open[i] = byte(notes[i]);
    return t;
}

GuitarTuning GuitarTuning::SixStrings(int a, int b, int c, int d, int e, int f) noexcept
{
    GuitarTuning t;
    t.count = 6;
    const int notes[] = { a, b, c, d, e, f, f + 5 };
    for (int i = 0; i < kMaxStrings; ++i)
        t.open[i] = byte(notes[i]);
    return t;
}

GuitarTuning GuitarTuning::SevenStrings(int a, int b, int c, int d, int e, int f, int g) noexcept
{
    GuitarTuning t;
    t.count = 7;
    const int notes[] = { a, b, c, d, e, f, g };
    for (int i = 0; i < kMaxStrings; ++i)
        t.open[i] = byte(notes[i]);
    return t;
}

GuitarTuning GuitarTuning::FromBytes(int n, const uint8_t* bytes) noexcept
{
    GuitarTuning t;
    // A null pointer is treated as zero bytes, which makes the copy below a no-op.
    n = bytes != nullptr ? std::clamp(n, 0, kMaxStrings) : 0;
    t.count = uint8_t(n);
    std::copy(bytes, bytes + n, t.open);
    return t;
}

GuitarTuning GuitarTuning::Shifted(const GuitarTuning& tuning, int n) noexcept
{
    GuitarTuning t = tuning;
    // Moves the whole array, including entries beyond the count; Transposed moves just the strings
    // in use.
    for (auto& o : t.open)
        o = byte(o + n);
    return t;
}

uint8_t GuitarTuning::NoteAt(int string, int fret) const noexcept
{
    return validString(string) ? byte(open[string] + offset + fret) : 0;
}

uint8_t GuitarTuning::OpenNote(int string) const noexcept
{
    return validString(string) ? byte(open[string] + offset) : 0;
}

uint8_t GuitarTuning::GetOpenNote(int string) const noexcept { return validString(string) ? open[string] : 0; }

uint8_t GuitarTuning::NoteOf(const TrackNote& note) const noexcept { return NoteAt(note.string, note.fret); }

int GuitarTuning::FretOf(int string, int note) const noexcept
{
    // Works on plain integers, so a note below the string gives a negative fret: note 38 on an
    // open 40 is -2.
    return validString(string) ? note - int(OpenNote(string)) : 0;
}

int GuitarTuning::LowestNote() const noexcept
{
    // Without strings this stays 255 and HighestNote stays 0, which is why OpenRange handles a
    // count of zero by itself.
    int lowest = 255;
    for (int i = 0; i < countOf(*this); ++i)
        lowest = std::min(lowest, int(OpenNote(i)));
    return lowest;
}

int GuitarTuning::HighestNote() const noexcept
{
    int highest = 0;
    for (int i = 0; i < countOf(*this); ++i)
        highest = std::max(highest, int(OpenNote(i)));
    return highest;
}

int GuitarTuning::OpenRange() const noexcept { return count == 0 ? 1 : HighestNote() - LowestNote(); }

int GuitarTuning::DefaultString(int note) const noexcept
{
    if (note < LowestNote())
        return 0;
    // Searching from the top string down finds the smallest fret when the strings ascend. In
    // standard tuning note 60 passes over 64 and stops at string 4, open at 59.
    for (int s = countOf(*this) - 1; s >= 0; --s)
        if (int(OpenNote(s)) <= note)
            return s;
    return 0;
}

int GuitarTuning::DefaultFret(int note) const noexcept
{
    if (note < LowestNote())
        return 0;
    // The same walk as in DefaultString, so the two answers belong together: note 60 gives string
    // 4, fret 1. Keep them in step. A note below the lowest string gives 0 in both.
    for (int s = countOf(*this) - 1; s >= 0; --s)
        if (int(OpenNote(s)) <= note)
            return note - int(OpenNote(s));
    return 0;
}

int GuitarTuning::FindString(int shift, int note) const noexcept
{
    // Compares the stored note plus the shift, leaving the offset out. An answer of 0 means either
    // string 0 or no match.
    for (int i = 0; i < countOf(*this); ++i)
        if (open[i] + shift == note)
            return i;
    return 0;
}

int GuitarTuning::SetOpenNote(int string, int note) noexcept
{
    if (validString(string))
        open[string] = byte(note);
    return string;
}

void GuitarTuning::SetOpenNotes(const std::vector<int>& notes) noexcept
{
    // The count stays as it was; strings the list does not reach keep their notes.
    for (size_t i = 0; i < notes.size() && i < size_t(kMaxStrings); ++i)
        open[i] = byte(notes[i]);
}

void GuitarTuning::AssignStrings(const GuitarTuning& other) noexcept
{
    // The offset and transposition of this tuning are kept.
    count = other.count;
    std::copy(std::begin(other.open), std::end(other.open), open);
}

GuitarTuning GuitarTuning::Transposed(int n) const noexcept
{
    GuitarTuning t = *this;
    for (int i = 0; i < countOf(t); ++i)
        t.open[i] = byte(t.open[i] + n);
    return t;
}

GuitarTuning GuitarTuning::WithStringShifted(int string, int n) const noexcept
{
    GuitarTuning t = *this;
    if (validString(string))
        t.open[string] = byte(t.open[string] + n);
    return t;
}

bool GuitarTuning::operator==(const GuitarTuning& other) const noexcept
{
    if (count != other.count || offset != other.offset || transposition != other.transposition)
        return false;
    // Entries past the count are ignored, so tunings that differ just in their filler strings
    // compare equal.
    return std::equal(open, open + countOf(*this), other.open);
}

NoteSet GuitarTuning::OpenNoteSet() const noexcept
{
    NoteSet set = 0;
    for (int i = 0; i < countOf(*this); ++i)
    {
        const int k = open[i] - kFirstSetNote;
        // Open notes outside 28 to 91 have no bit and are left out; two strings with the same note
        // share one.
        if (k >= 0 && k < 64)
            set |= NoteSet(1) << k;
    }
    return set;
}

// A quick test by bounds, without assigning notes to strings. The early checks rely on the notes
// being ascending and on the open strings ascending too.
bool GuitarTuning::CanPlay(NoteSet set) const noexcept
{
    if (set == 0)
        return true;
    int notes[64];
    int n = notesOf(set, notes);
    if (n > kMaxStrings)
        return false;

    const int openA = open[0], openB = open[1], openC = open[2];
    if (notes[0] < openA)
        return false;
    // Two notes below the second string would both need the first: 41 and 43 fail in standard
    // tuning. The next test does the same for three notes below the third string, such as 41, 46
    // and 48.
    if (n >= 2 && notes[0] < openB && notes[1] < openB)
        return false;
    if (n >= 3 && notes[0] < openB && notes[1] < openC && notes[2] < openC)
        return false;

    // Notes that match an open string need no finger, so they are taken out before the span is
    // measured. Compacting in place preserves the ascending order that the span relies on.
    if (count > 0)
    {
        int kept = 0;
        for (int i = 0; i < n; ++i)
        {
            const bool isOpen = std::find(open, open + countOf(*this), uint8_t(notes[i])) != open + countOf(*this);
            if (!isOpen)
                notes[kept++] = notes[i];
        }
        n = kept;
    }
    if (n > 6)
        return false;

    const int span = n > 0 ? notes[n - 1] - notes[0] : 0;
    // The reach is the distance between the outer strings plus four frets. Standard tuning allows
    // 64 - 40 + 4 = 28, so 41 with 69 passes and 41 with 70 fails.
    const int limit = count > 0 ? int(byte(HighestNote() - LowestNote())) + 4 : 5;
    return span <= limit;
}

std::string GuitarTuning::ToString() const
{
    std::string text;
    for (int i = 0; i < countOf(*this); ++i)
    {
        if (i > 0)
            text += ' ';
        text += PitchName(open[i], false);
    }
    return text;
}

void GuitarTuning::AddPositions(int note, std::vector<TrackNote>& positions) const
{
    for (int s = 0; s < 6; ++s)
    {
        // In standard tuning note 64 gives frets 24, 19, 14, 9, 5 and 0; the first is out of
        // range, so five positions are added.
        const int fret = note - int(OpenNote(s));
        if (fret >= 0 && fret <= 22)
            positions.emplace_back(uint8_t(s), uint8_t(fret));
    }
}
