#pragma once
// Hands the newest of a series of values from one writer thread to one reader thread without
// locks or allocation: three slots, each owned by the writer, the exchange or the reader. The
// reader always sees a whole value, the newest one published before it looked.

#include <atomic>

template <typename T>
class SnapshotExchange
{
public:
    // Writer: the slot to fill, then Publish.
    T& Back() { return slots[writer]; }
    void Publish() { writer = middle.exchange(writer | kFresh) & kIndex; }

    // Reader: the newest published value (or the previous one when nothing new came).
    const T& Latest()
    {
        if ((middle.load() & kFresh) != 0)
            reader = middle.exchange(reader) & kIndex;
        return slots[reader];
    }

private:
    static constexpr int kIndex = 3, kFresh = 4;
    T slots[3] {};
    int writer = 0, reader = 1;
    std::atomic<int> middle { 2 };
};
