#pragma once
// Model records written by hand for the reader and voice tests: big-endian fields as the
// instrument models store them.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

struct ModelRecordWriter
{
    std::vector<uint8_t> bytes;

    void Byte(int v) { bytes.push_back(uint8_t(v)); }
    void Word(int v)
    {
        bytes.push_back(uint8_t(unsigned(v) >> 8));
        bytes.push_back(uint8_t(v));
    }
    void Header(int note, int bank, int type, bool keyframed)
    {
        Byte(note);
        Byte(bank);
        Byte(type);
        Byte(keyframed ? 1 : 0);
    }
    void RawPlane(int columns, int rows, const std::function<int(int column, int row)>& value)
    {
        Byte(columns);
        Word(rows);
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r)
                Byte(value(c, r));
    }
    // Per column its keyframes (row index, value).
    void KeyframedPlane(int rows, const std::vector<std::vector<std::pair<int, int>>>& columns)
    {
        Byte(int(columns.size()));
        Word(rows);
        for (const auto& keys : columns)
        {
            Word(int(keys.size()));
            for (const auto& [index, value] : keys)
            {
                Word(index);
                Byte(value);
            }
        }
    }
    void Int16Table(int columns, int rows, const std::function<int(int column, int row)>& value)
    {
        Byte(columns);
        Word(rows);
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r)
                Word(value(c, r) & 0xffff);
    }
    // A type 2 raw record as the built-in models store it, with levels(column, row) in rows
    // 0..rows-1 of 128 columns.
    void StoredRecord(int note, int bank, int rows, const std::function<int(int column, int row)>& levels)
    {
        Header(note, bank, 2, false);
        RawPlane(128, rows, levels);
        RawPlane(12, 4, [](int, int) { return 0; });
        Int16Table(1, 4, [](int, int) { return 0; });
    }
};
