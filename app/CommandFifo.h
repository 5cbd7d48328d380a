#pragma once
// A queue of owned object pointers with a fixed number of slots; when full, the oldest entry
// leaves unrun so the newest request always gets in. Writers from several threads are
// serialised among themselves; the single reader and the drop of the oldest share a second lock,
// so a drop never races the reader for the same entry. Dropped entries wait in a list that the
// reader's thread destroys (their destructors may join threads).

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

template <typename T, int Slots = 100>
class PointerFifo
{
public:
    PointerFifo() = default;
    ~PointerFifo()
    {
        while (auto* entry = Pop())
            delete entry;
    }

    // Takes ownership of entry. False when it could not be written even after dropping the
    // oldest; the entry is then destroyed with the dropped ones.
    bool Push(T* entry)
    {
        if (entry == nullptr)
            return false;
        const std::lock_guard<std::mutex> writer(writerLock);
        if (Write(entry))
            return true;
        const std::lock_guard<std::mutex> reader(readerLock);
        if (auto* oldest = ReadOne())
            dropped.emplace_back(oldest);
        if (Write(entry))
            return true;
        dropped.emplace_back(entry);
        return false;
    }

    // Reader side: the oldest entry, now owned by the caller; null when empty.
    T* Pop()
    {
        const std::lock_guard<std::mutex> reader(readerLock);
        return ReadOne();
    }

    // Reader side: the entries dropped since the last call, for the caller to destroy.
    std::vector<std::unique_ptr<T>> TakeDropped()
    {
        const std::lock_guard<std::mutex> reader(readerLock);
        return std::exchange(dropped, {});
    }

    int GetNumReady() const noexcept { return fifo.getNumReady(); }
    static constexpr int kMaxHeld = Slots - 1;

private:
    bool Write(T* entry)
    {
        const auto scope = fifo.write(1);
        if (scope.blockSize1 < 1)
            return false;
        slots[scope.startIndex1] = entry;
        return true;
    }

    T* ReadOne()
    {
        const auto scope = fifo.read(1);
        if (scope.blockSize1 < 1)
            return nullptr;
        return std::exchange(slots[scope.startIndex1], nullptr);
    }

    juce::AbstractFifo fifo { Slots };
    T* slots[Slots] = {};
    std::mutex writerLock, readerLock;
    std::vector<std::unique_ptr<T>> dropped;
};
