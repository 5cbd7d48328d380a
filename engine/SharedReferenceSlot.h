#pragma once
#include <juce_core/juce_core.h>

#include <memory>
#include <utility>

// A shared reference that one thread may replace while another copies it. Copying (pointer and
// count increment) and replacing are each one step with respect to the other; the spin lock is
// held only for those few instructions, never while an object is destroyed, so the audio thread
// never waits for a command thread's work.
template <typename T>
class SharedReferenceSlot
{
public:
    SharedReferenceSlot() = default;
    explicit SharedReferenceSlot(std::shared_ptr<T> initial) : value(std::move(initial)) {}

    std::shared_ptr<T> Get() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        return value;
    }

    // Stores next and hands back what the slot held, for the caller to release where it may.
    std::shared_ptr<T> Exchange(std::shared_ptr<T> next) noexcept
    {
        {
            const juce::SpinLock::ScopedLockType sl(lock);
            std::swap(value, next);
        }
        return next;
    }

    bool IsEmpty() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        return value == nullptr;
    }

    SharedReferenceSlot(const SharedReferenceSlot&) = delete;
    SharedReferenceSlot& operator=(const SharedReferenceSlot&) = delete;

private:
    mutable juce::SpinLock lock;
    std::shared_ptr<T> value;
};
