#pragma once
#include <juce_core/juce_core.h>

#include <memory>
#include <utility>

// A shared reference that one thread may replace while another copies it. Copying (pointer and
// count increment) and replacing are each one step with respect to the other; the spin lock is
// held only for those few instructions, never while an object is destroyed, so the audio thread
// never waits for a command thread's work. A thread that finds it held spins (with the CPU's
// pause hint) for as long as many such steps take before it yields: the render thread copies
// every slot's reference every frame, and the audio thread should not give its core away for
// that. Only a holder descheduled inside its few instructions makes a waiter yield.
template <typename T>
class SharedReferenceSlot
{
public:
    SharedReferenceSlot() = default;
    explicit SharedReferenceSlot(std::shared_ptr<T> initial) : value(std::move(initial)) {}

    std::shared_ptr<T> Get() const noexcept
    {
        const Held held(lock);
        return value;
    }

    // Stores next and hands back what the slot held, for the caller to release where it may.
    std::shared_ptr<T> Exchange(std::shared_ptr<T> next) noexcept
    {
        {
            const Held held(lock);
            std::swap(value, next);
        }
        return next;
    }

    bool IsEmpty() const noexcept
    {
        const Held held(lock);
        return value == nullptr;
    }

    SharedReferenceSlot(const SharedReferenceSlot&) = delete;
    SharedReferenceSlot& operator=(const SharedReferenceSlot&) = delete;

private:
    struct Held
    {
        static constexpr int kSpinsBeforeYield = 4096;
        explicit Held(juce::SpinLock& l) noexcept : lock(l)
        {
            for (int spins = 0; ! lock.tryEnter(); ++spins)
            {
                if (spins < kSpinsBeforeYield)
                    Pause();
                else
                    juce::Thread::yield();
            }
        }
        ~Held() { lock.exit(); }
        static void Pause() noexcept
        {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }
        juce::SpinLock& lock;
    };

    mutable juce::SpinLock lock;
    std::shared_ptr<T> value;
};
