// The model records: big-endian fields, one record after another. Each record is a header (note,
// bank, type, keyframed) and a body by type; its slot gets fresh zeroed storage first, so a later
// record of the same bank and note replaces an earlier one.
#include "modules/synths/InstrumentModel.h"

#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    size_t Left() const { return size_t(end - at); }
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

// A tile of 16 columns (stride bytes apart) by 16 rows into the plane's rows: four rounds of
// interleaving the bytes of tile row i with those of row i + 8 transpose it.
void TransposeTile(const uint8_t* values, size_t stride, uint8_t* plane)
{
    using Bytes = uint8_t __attribute__((vector_size(16)));
    Bytes a[16], b[16];
    for (int i = 0; i < 16; ++i)
        std::memcpy(&a[i], values + size_t(i) * stride, sizeof(Bytes));
    for (int round = 0; round < 4; ++round)
    {
        for (int i = 0; i < 8; ++i)
        {
            b[2 * i] = __builtin_shufflevector(a[i], a[i + 8], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            b[2 * i + 1] = __builtin_shufflevector(a[i], a[i + 8], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        }
        std::memcpy(a, b, sizeof(a));
    }
    for (int r = 0; r < 16; ++r)
        std::memcpy(plane + size_t(r) * kPlaneColumns, &a[r], sizeof(Bytes));
}

// Rows 0..length-1 of columns 0..columns-1, each column stride bytes long, into the plane's rows:
// whole 16 x 16 tiles at once, the rest byte by byte.
void TransposeColumns(const uint8_t* values, int columns, int stride, int length, uint8_t* plane)
{
    constexpr int kTile = 16;
    const int tileRows = length - length % kTile, tileColumns = columns - columns % kTile;
    for (int r0 = 0; r0 < tileRows; r0 += kTile)
        for (int c0 = 0; c0 < tileColumns; c0 += kTile)
            TransposeTile(values + size_t(c0) * size_t(stride) + size_t(r0), size_t(stride),
                          plane + size_t(r0) * kPlaneColumns + size_t(c0));
    for (int r = 0; r < length; ++r)
        for (int c = r < tileRows ? tileColumns : 0; c < columns; ++c)
            plane[size_t(r) * kPlaneColumns + size_t(c)] = values[size_t(c) * size_t(stride) + size_t(r)];
}

// A plane: column count, row count, then per column its rows raw or as keyframes. Columns from
// 128 on and rows from 1024 on are read and dropped.
bool ReadPlane(Reader& in, bool keyframed, uint8_t* plane)
{
    int columns = 0, rows = 0;
    if (!in.Byte(columns) || !in.Word(rows))
        return false;
    const int length = std::min(rows, kPlaneRows);
    if (!keyframed)
    {
        // The columns one after another: what the data holds of them, whole columns only, is
        // transposed into the plane's rows.
        const size_t whole = rows > 0 ? std::min(size_t(columns), in.Left() / size_t(rows)) : size_t(columns);
        const uint8_t* values = in.Take(whole * size_t(rows));
        TransposeColumns(values, int(std::min(whole, size_t(kPlaneColumns))), rows, length, plane);
        return whole == size_t(columns);
    }
    for (int c = 0; c < columns; ++c)
    {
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
    // Which partials sound anywhere in the filled rows, row by row.
    uint8_t sounding[kPlaneColumns] = {};
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < kPlaneColumns; ++k)
            sounding[k] |= plane[size_t(r) * kPlaneColumns + size_t(k)];
    // Runs of silent partials, each filled from the sounding one below it (or partial 0).
    struct Run
    {
        int first, length, from;
    };
    Run runs[kPlaneColumns];
    int count = 0;
    for (int k = 1, from = 0; k <= highest; ++k)
        if (sounding[k] != 0)
            from = k;
        else if (count > 0 && runs[count - 1].from == from)
            ++runs[count - 1].length;
        else
            runs[count++] = { k, 1, from };
    for (int r = 0; r < rows && count > 0; ++r)
    {
        uint8_t* row = plane + size_t(r) * kPlaneColumns;
        for (int i = 0; i < count; ++i)
            std::fill_n(row + runs[i].first, runs[i].length, row[runs[i].from]);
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
