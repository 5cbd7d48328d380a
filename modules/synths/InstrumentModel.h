#pragma once
// The spectral model of a recorded instrument: for each of three dynamic layers (banks) and each
// MIDI note, an optional slot of 1024 analysis frames of 128 partial levels. A level byte b
// means (b - 250) / 2.5 dB: 250 is 0 dB, 0 is silence. Only the amplitude planes sound; the
// second plane and the curve are kept as read. Plain C++, no JUCE.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

struct InstrumentModel
{
    static constexpr int kBanks = 3, kNotes = 128, kRows = 1024, kColumns = 128;
    // Rows the stored models fill; the voices loop inside them.
    static constexpr int kFilledRows = 600;

    struct Slot
    {
        std::array<uint8_t, size_t(kRows) * kColumns> amplitude {}; // byte k of row r at r * 128 + k
        std::array<uint8_t, size_t(kRows) * kColumns> second {};
        std::array<int16_t, kRows> curve {};
    };

    std::unique_ptr<Slot> slots[kBanks][kNotes];

    const Slot* Find(int bank, int note) const
    {
        if (bank < 0 || bank >= kBanks || note < 0 || note >= kNotes)
            return nullptr;
        return slots[bank][note].get();
    }
    int FilledSlots() const
    {
        int count = 0;
        for (const auto& bank : slots)
            for (const auto& slot : bank)
                count += slot != nullptr ? 1 : 0;
        return count;
    }
};

// Reads model records into model, one after another until the data ends; a record or field cut
// off by the end of the data ends the parse, keeping what was read. Returns the number of whole
// records read. Never reads outside data[0, size).
int ParseModelRecords(const uint8_t* data, size_t size, InstrumentModel& model);
