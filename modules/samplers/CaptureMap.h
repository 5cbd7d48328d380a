#pragma once
// What the Ripper captured of each note: per note (0..127), strike class (0..2) and frame age
// (0..599) the partial frequencies and levels by harmonic number, the estimated fundamental and
// the noise levels between the harmonics; per (note, class) the last captured age. One zeroed
// heap block (about 339 MiB) made with the map. Written on the audio thread; the panel reads the
// last captured ages, each a whole word.

#include <atomic>
#include <cstdint>
#include <memory>

class CaptureMap
{
public:
    static constexpr int kNotes = 128, kClasses = 3, kAges = 600, kHarmonics = 128;

    // Empty (Valid() false) when the block cannot be had.
    CaptureMap();
    ~CaptureMap();
    bool Valid() const { return rows != nullptr; }

    static int StrikeClass(int32_t strike) { return strike < 64 ? 0 : (strike < 111 ? 1 : 2); }

    // Callers keep note in 0..127, strikeClass in 0..2 and age in 0..599.
    float* Frequencies(int note, int strikeClass, int age) { return Row(note, strikeClass, age) + 0 * kHarmonics; }
    float* Levels(int note, int strikeClass, int age) { return Row(note, strikeClass, age) + 1 * kHarmonics; }
    float* Noise(int note, int strikeClass, int age) { return Row(note, strikeClass, age) + 2 * kHarmonics; }
    float& Fundamental(int note, int strikeClass, int age) { return Row(note, strikeClass, age)[3 * kHarmonics]; }
    // Zeroes the rows of all ages of (note, class).
    void ClearNote(int note, int strikeClass);

    int32_t LastAge(int note, int strikeClass) const
    {
        return lastAges[note * kClasses + strikeClass].load(std::memory_order_relaxed);
    }
    void SetLastAge(int note, int strikeClass, int32_t age)
    {
        lastAges[note * kClasses + strikeClass].store(age, std::memory_order_relaxed);
    }
    // Every (note, class) reads as never captured; a pair's rows are zeroed when it is next
    // captured at age 1, so the rows need not be cleared here.
    void ClearAges();

private:
    static constexpr std::size_t kRowFloats = 3 * kHarmonics + 1;
    float* Row(int note, int strikeClass, int age)
    {
        return rows + ((std::size_t(note) * kClasses + std::size_t(strikeClass)) * kAges + std::size_t(age)) * kRowFloats;
    }

    float* rows = nullptr;
    std::atomic<int32_t> lastAges[kNotes * kClasses];
};
