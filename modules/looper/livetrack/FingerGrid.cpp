/*
 * Keeps a movable window of four frets plus the open strings, and searches for fingers that can
 * hold the notes marked in it. TryPlace checks the string, lets Place mark the cell and move the
 * window if need be, then asks AssignFingers whether a fingering exists. AssignFingers first
 * resets the cells to unfingered and then runs the recursive walk from each starting finger. The
 * walk works on copies, so the finger numbers appear only in the grids it appends.
 */
#include "modules/looper/livetrack/FingerGrid.h"

#include <algorithm>
#include <cstdlib>

namespace finger_grid
{
bool ColumnUsed(const FingerGrid& grid, int column) noexcept
{
    for (int s = 0; s < FingerGrid::kStrings; ++s)
        if (grid.InUse(s, column))
            return true;
    return false;
}

// One finger assignment walk over columns 1 to 4 from the given finger; alternatives found on
// the way are walked too when exploring. Completed grids are appended.
void Assign(FingerGrid grid, int finger, bool barreAllowed, bool explore, std::vector<FingerGrid>& out)
{
    bool earlierNotes = false;
    for (int column = 1; column < FingerGrid::kColumns; ++column)
    {
        int first = 0, last = 0, count = 0;
        // A barreColumn already set rules out a second barre.
        if (barreAllowed && grid.barreColumn == 0 && grid.BarreSpan(column, first, last, count))
        {
            // The recursive walk starts again at column 1, but cells that already hold a finger
            // are no longer kPressed and pass unchanged. It allows no barre in later columns
            // either.
            if (explore && count == 2)
                Assign(grid, finger, false, explore, out); // two fingers instead of the barre
            // Out of fingers: this walk ends without appending a grid.
            if (finger > FingerGrid::kFingers)
                return;
            grid.barreColumn = uint8_t(column);
            grid.barreFinger = uint8_t(finger);
            // Strings within the span that are pressed in a higher column keep their cells for
            // later fingers.
            for (int s = first; s <= last; ++s)
                if (grid.cells[s][column] == FingerGrid::kPressed)
                    grid.cells[s][column] = uint8_t(finger);
            ++finger;
        }
        else
        {
            const bool used = ColumnUsed(grid, column);
            // With column 1 held by finger 1 and column 2 empty, column 3 is tried with finger 3
            // as well as 2. Empty columns after the last note branch too, so equal grids can be
            // appended.
            if (explore && !used && earlierNotes && finger <= 3)
                Assign(grid, finger + 1, barreAllowed, explore, out); // a finger left free over the gap
            for (int s = 0; s < FingerGrid::kStrings; ++s)
                if (grid.cells[s][column] == FingerGrid::kPressed)
                {
                    if (finger > FingerGrid::kFingers)
                        return;
                    grid.cells[s][column] = uint8_t(finger++);
                }
        }
        earlierNotes = earlierNotes || ColumnUsed(grid, column);
    }
    out.push_back(grid);
}
} // namespace finger_grid

bool FingerGrid::Place(int string, int fret)
{
    if (string < 0 || string >= kStrings || fret < 0 || fret > kHighestFret)
        return false;
    if (fret == 0)
    {
        cells[string][0] = kPressed;
        return true;
    }
    // One shift at most: it makes fret the new baseFret, and the next pass marks column 1.
    while (baseFret != 0)
    {
        if (fret >= baseFret && fret <= baseFret + 3)
        {
            cells[string][fret - baseFret + 1] = kPressed;
            return true;
        }
        const int lowColumn = LowestColumn(false), highColumn = HighestColumn(false);
        if (lowColumn < 0)
            break; // no fretted note holds the window where it is
        const int lo = FretOfColumn(lowColumn), hi = FretOfColumn(highColumn);
        // Held notes and the new one must lie within 3 frets of each other. A fret above the
        // window is more than 3 from baseFret and is refused here, so past this check the window
        // only moves down.
        if (hi - std::min(lo, fret) > 3 || std::max(hi, fret) - lo > 3 || std::abs(fret - baseFret) > 3)
            return false;
        if (!Shift(baseFret - fret))
            return false;
    }
    baseFret = uint8_t(fret);
    cells[string][1] = kPressed;
    return true;
}

bool FingerGrid::Shift(int d) noexcept
{
    if (d == 0)
        return true;
    // With base 5 and d = 2 the base becomes 3, and a note at fret 5 goes from column 1 to column
    // 3, keeping its fret.
    const int base = baseFret - d;
    if (base < 1 || base > kHighestFret)
        return false;
    const int moved = std::min(std::abs(d), kColumns - 1);
    // The columns that fall out of the window: the top ones going down, the bottom ones going up.
    for (int k = 0; k < moved; ++k)
        if (finger_grid::ColumnUsed(*this, d > 0 ? kColumns - 1 - k : 1 + k))
            return false;
    for (int s = 0; s < kStrings; ++s)
    {
        // Built aside, since moving in place could overwrite cells still to be read. Column 0
        // stays, as open strings do not depend on the window.
        uint8_t shifted[kColumns];
        for (int c = 1; c < kColumns; ++c)
        {
            const int from = c - d;
            shifted[c] = from >= 1 && from < kColumns ? cells[s][from] : kEmpty;
        }
        std::copy(shifted + 1, shifted + kColumns, cells[s] + 1);
    }
    baseFret = uint8_t(base);
    return true;
}

bool FingerGrid::TryPlace(int string, int fret)
{
    if (string < 0 || string >= kStrings || fret < 0 || fret > kHighestFret)
        return false;
    if (fret > 0 && InUse(string, 0))
        return false;
    // The same fret again on its string is accepted; another fret, or open on a fretted string, is
    // not.
    for (int c = 1; c < kColumns; ++c)
        if (InUse(string, c) && FretOfColumn(c) != fret)
            return false;
    if (!Place(string, fret))
        return false;
    std::vector<FingerGrid> assignments;
    // If this finds no fingering, the cell marked by Place stays marked.
    AssignFingers(assignments, true);
    return !assignments.empty();
}

void FingerGrid::AssignFingers(std::vector<FingerGrid>& out, bool firstOnly)
{
    // Fingers from an earlier assignment must go, because the walk numbers only kPressed cells.
    for (auto& string : cells)
    {
        if (string[0] != kEmpty)
            string[0] = kOpen;
        for (int c = 1; c < kColumns; ++c)
            if (string[c] != kEmpty)
                string[c] = kPressed;
    }
    barreColumn = 0;
    barreFinger = 0;
    // Starting at a higher finger leaves the lower ones unused; starting at 3, a third separate
    // note finds no finger.
    for (int finger = 1; finger <= kFingers; ++finger)
    {
        const size_t before = out.size();
        finger_grid::Assign(*this, finger, true, !firstOnly, out);
        if (firstOnly && out.size() > before)
            return;
    }
}

int FingerGrid::LowestColumn(bool includeOpen) const noexcept
{
    if (includeOpen && finger_grid::ColumnUsed(*this, 0))
        return 0;
    for (int c = 1; c < kColumns; ++c)
        if (finger_grid::ColumnUsed(*this, c))
            return c;
    return -1;
}

int FingerGrid::HighestColumn(bool includeOpen) const noexcept
{
    for (int c = kColumns - 1; c >= 1; --c)
        if (finger_grid::ColumnUsed(*this, c))
            return c;
    return includeOpen && finger_grid::ColumnUsed(*this, 0) ? 0 : -1;
}

bool FingerGrid::BarreSpan(int column, int& firstString, int& lastString, int& count) const noexcept
{
    firstString = -1;
    lastString = -1;
    count = 0;
    if (column < 0 || column >= kColumns)
        return false;
    for (int s = 0; s < kStrings; ++s)
        if (InUse(s, column))
        {
            if (firstString < 0)
                firstString = s;
            lastString = s;
            ++count;
        }
    if (count < 2)
        return false;
    // This checks up to the last string, not just to lastString. For notes on strings 1 and 4, an
    // open string 5 prevents the barre, while an open string 0 does not.
    for (int c = 0; c < column; ++c)
        for (int s = firstString; s < kStrings; ++s)
            if (InUse(s, c))
                return false;
    return true;
}
