#pragma once
// The character ring that modules log into and the console page reads: a fixed 100,000-byte
// array holding at most 99,999 characters, the oldest dropped when full. Plain C++ (no JUCE) so
// that the thread-sanitizer test can build it alone.
//
// Many threads write; writers and the reader share one short lock. Real-time callers use the
// Try variant, which drops the text when the lock is busy instead of waiting.

#include <cstddef>
#include <mutex>

class LogCharacterRing
{
public:
    static constexpr int kCapacity = 100000;
    static constexpr int kMaxCharacters = kCapacity - 1;

    // Appends one character, dropping the oldest when the ring is full.
    void Push(char c);
    // Appends text and, when newline is set, a line feed, as one run no other writer splits.
    void Push(const char* text, bool newline);
    // As Push, but gives up (false) when another thread holds the lock.
    bool TryPush(const char* text, bool newline) noexcept;
    // Takes the oldest character; false (out unchanged) when the ring is empty.
    bool Read(char& out);
    int Size() const;

private:
    void Append(char c) noexcept;
    void AppendText(const char* text, bool newline) noexcept;

    mutable std::mutex lock;
    char characters[kCapacity] = {};
    int start = 0, count = 0;
};
