#pragma once
// Marks a hop in progress on the audio thread so that another thread can wait, yielding, until
// it has finished, without the audio thread ever waiting on that thread.
#include <atomic>
#include <thread>

class HopFlag
{
public:
    // Raises the flag for the life of the scope.
    class Scope
    {
    public:
        explicit Scope(HopFlag& f) noexcept : flag(f) { flag.running.store(true, std::memory_order_seq_cst); }
        ~Scope() { flag.running.store(false, std::memory_order_release); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        HopFlag& flag;
    };

    bool IsSet() const noexcept { return running.load(std::memory_order_acquire); }
    // Never called on the audio thread.
    void WaitWhileSet() const noexcept
    {
        while (IsSet())
            std::this_thread::yield();
    }

private:
    std::atomic<bool> running { false };
};
