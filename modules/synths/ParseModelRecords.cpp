// The model records: big-endian fields, one record after another. Each record is a header (note,
// bank, type, keyframed) and a body by type; its slot gets fresh zeroed storage first, so a later
// record of the same bank and note replaces an earlier one.
#include "modules/synths/InstrumentModel.h"

#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>

namespace model_records
{
using Slot = InstrumentModel::Slot;
constexpr int kPlaneRows = InstrumentModel::kRows, kPlaneColumns = InstrumentModel::kColumns;
constexpr int kBarkBands = 26;

class Reader
{
public:
    Reader(const uint8_t* bytes, size_t count) : at(bytes), end(bytes + count) {}

    bool Byte(int& value)
    {
        if (at >= end)
            return false;
        value = *at++;
        return true;
    }
    bool Word(int& value)
    {
        if (end - at < 2)
            return false;
        value = (int(at[0]) << 8) | int(at[1]);
        at += 2;
        return true;
    }
    // The next count bytes, or null when fewer are left.
    const uint8_t* Take(size_t count)
    {
        if (size_t(end - at) < count)
            return nullptr;
        const uint8_t* start = at;
        at += count;
        return start;
    }

private:
    const uint8_t* at;
    const uint8_t* end;
};

// A column from its keyframes: a ramp from v[0] to the first keyframe, linear between
// keyframes, 0 after the last; zero-valued keyframes are not seen.
void BuildKeyframedColumn(const int* v, int length, uint8_t* plane, int column)
{
    int d = 0;
    while (d < length)
    {
        const int e = v[d];
        int j = d + 1;
        while (j < length && v[j] == 0)
            ++j;
        if (j < length)
        {
            for (int row = d; row < j; ++row)
            {
                const double value = e + double(row - d) * double(v[j] - e) / double(j - d);
                plane[size_t(row) * kPlaneColumns + size_t(column)] = uint8_t(int(value));
            }
            plane[size_t(j) * kPlaneColumns + size_t(column)] = uint8_t(v[j]);
            d = j;
        }
        else
        {
            plane[size_t(d) * kPlaneColumns + size_t(column)] = uint8_t(e);
            ++d;
        }
    }
}

// A plane: column count, row count, then per column its rows raw or as keyframes. Columns from
// 128 on and rows from 1024 on are read and dropped.
bool ReadPlane(Reader& in, bool keyframed, uint8_t* plane)
{
    int columns = 0, rows = 0;
    if (!in.Byte(columns) || !in.Word(rows))
        return false;
    const int length = std::min(rows, kPlaneRows);
    for (int c = 0; c < columns; ++c)
    {
        if (!keyframed)
        {
            const uint8_t* values = in.Take(size_t(rows));
            if (values == nullptr)
                return false;
            if (c < kPlaneColumns)
                for (int r = 0; r < length; ++r)
                    plane[size_t(r) * kPlaneColumns + size_t(c)] = values[r];
            continue;
        }
        int count = 0;
        if (!in.Word(count))
            return false;
        int v[kPlaneRows] = {};
        for (int k = 0; k < count; ++k)
        {
            int index = 0, value = 0;
            if (!in.Word(index) || !in.Byte(value))
                return false;
            if (index < kPlaneRows)
                v[index] = value;
        }
        if (c < kPlaneColumns)
            BuildKeyframedColumn(v, length, plane, c);
    }
    return true;
}

// A table of 16-bit values; into the curve when one is given (row r of every column to value r).
bool ReadInt16Table(Reader& in, int16_t* curve)
{
    int columns = 0, rows = 0;
    if (!in.Byte(columns) || !in.Word(rows))
        return false;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
        {
            int value = 0;
            if (!in.Word(value))
                return false;
            if (curve != nullptr && r < kPlaneRows)
                curve[r] = int16_t(uint16_t(value));
        }
    return true;
}

bool SkipByteTable(Reader& in)
{
    int columns = 0, rows = 0;
    return in.Byte(columns) && in.Word(rows) && in.Take(size_t(columns) * size_t(rows)) != nullptr;
}

// 26 blocks of 1024 bytes, one per Bark band; column k takes the block of the band of k times
// the note's frequency, up to the first column above band 25.
bool ReadBandEnvelopes(Reader& in, double noteHz, uint8_t* plane)
{
    const uint8_t* blocks = in.Take(size_t(kBarkBands) * kPlaneRows);
    if (blocks == nullptr)
        return false;
    for (int k = 0; k < kPlaneColumns; ++k)
    {
        const int band = HzToBark(float(k * noteHz));
        if (band > kBarkBands - 1)
            break;
        const uint8_t* block = blocks + size_t(std::max(band, 0)) * kPlaneRows;
        for (int r = 0; r < kPlaneRows; ++r)
            plane[size_t(r) * kPlaneColumns + size_t(k)] = block[r];
    }
    return true;
}

bool ReadBody(Reader& in, int type, bool keyframed, double noteHz, Slot& slot)
{
    switch (type)
    {
    case 0:
        return ReadPlane(in, keyframed, slot.amplitude.data()) && ReadInt16Table(in, nullptr)
               && ReadPlane(in, keyframed, slot.second.data());
    case 1:
        return ReadPlane(in, keyframed, slot.amplitude.data()) && ReadInt16Table(in, nullptr);
    case 2:
        return ReadPlane(in, keyframed, slot.amplitude.data()) && ReadPlane(in, keyframed, slot.second.data())
               && ReadInt16Table(in, slot.curve.data());
    case 3:
        return ReadPlane(in, keyframed, slot.amplitude.data()) && SkipByteTable(in)
               && ReadPlane(in, keyframed, slot.second.data());
    case 4:
        return ReadBandEnvelopes(in, noteHz, slot.amplitude.data()) && ReadBandEnvelopes(in, noteHz, slot.second.data());
    default:
        return true; // no body: the slot keeps its zeroed storage
    }
}

// A partial that is silent over the filled rows sounds as the nearest lower one that is not.
void FillEmptyPartials(double noteHz, uint8_t* plane)
{
    const int highest = int(std::min(127.0, std::floor(20000.0 / noteHz)));
    const int rows = InstrumentModel::kFilledRows;
    int source = 0;
    for (int k = 1; k <= highest; ++k)
    {
        bool empty = true;
        for (int r = 0; r < rows && empty; ++r)
            empty = plane[size_t(r) * kPlaneColumns + size_t(k)] == 0;
        if (!empty)
        {
            source = k;
            continue;
        }
        for (int r = 0; r < rows; ++r)
            plane[size_t(r) * kPlaneColumns + size_t(k)] = plane[size_t(r) * kPlaneColumns + size_t(source)];
    }
}
}

using namespace model_records;

int ParseModelRecords(const uint8_t* data, size_t size, InstrumentModel& model)
{
    Reader in(data, data != nullptr ? size : 0);
    int records = 0;
    for (;;)
    {
        int note = 0, bank = 0, type = 0, keyframed = 0;
        if (!in.Byte(note) || !in.Byte(bank) || !in.Byte(type) || !in.Byte(keyframed))
            return records;
        // A note from 128 on is read as usual into storage of its own and dropped.
        auto slot = std::make_unique<Slot>();
        Slot* target = slot.get();
        if (note < InstrumentModel::kNotes)
        {
            model.slots[bank % InstrumentModel::kBanks][note] = std::move(slot);
            target = model.slots[bank % InstrumentModel::kBanks][note].get();
        }
        const double noteHz = PitchToHz(note);
        if (!ReadBody(in, type, keyframed > 0, noteHz, *target))
            return records;
        FillEmptyPartials(noteHz, target->amplitude.data());
        ++records;
    }
}
