/*
 * Builds a note record from a time, string and fret, leaving its group, user-fixed string and
 * flags at their defaults.
 */
#include "modules/looper/livetrack/LiveTrackNote.h"
#include "modules/looper/GuitarTuning.h"

LiveTrackNote LiveTrackNote::AtStringAndFret(int32_t time, int string, int fret, int32_t level, int32_t length) noexcept
{
    LiveTrackNote n;
    n.onset = n.gridTime = time;
    n.note = GuitarTuning::Standard().NoteAt(string, fret);
    n.string = string;
    n.level = level;
    n.length = length;
    return n;
}
