#pragma once
// The Ripper's bank on a thread of its own ("ripperbank"): the audio thread pushes blocks and
// reset marks into a lock-free queue; the worker appends the blocks to the bank and, at a reset
// mark or when the worker ends, writes the bank's files and starts an empty bank. A full queue
// drops the block (counted; the worker logs it once).

#include "engine/SignalBlocks.h"
#include "modules/samplers/RipperBank.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class RipperBankWorker : private juce::Thread
{
public:
    static constexpr int kQueueBlocks = 2048;

    // log receives the one message about dropped blocks, on the worker thread.
    explicit RipperBankWorker(std::function<void(const char*)> log);
    // Drains the queue and writes the bank before it returns.
    ~RipperBankWorker() override;

    // Audio thread: no allocation, no lock. False when the queue is full.
    bool PushBlock(int32_t note, int32_t strike, const StereoBlock& block) noexcept;
    bool PushReset() noexcept;

    // Blocks until everything pushed so far has been handled (tests, and the end).
    void Flush();

    int64_t Dropped() const { return dropped.load(); }
    // How many times the bank was written.
    int64_t Writes() const { return writes.load(); }

private:
    struct Record
    {
        bool reset = false;
        int32_t note = 0, strike = 0, count = 0;
        float left[kMaxSignalSamples];
        float right[kMaxSignalSamples];
    };

    void run() override;
    bool HandlePending();
    bool Push(const Record& fill) noexcept;

    std::function<void(const char*)> log;
    juce::AbstractFifo fifo { kQueueBlocks };
    std::unique_ptr<Record[]> records;
    RipperBank bank;
    juce::CriticalSection handling; // the worker's own: the bank is used under it
    std::atomic<int64_t> dropped { 0 };
    std::atomic<int64_t> writes { 0 };
    bool droppedLogged = false;
};
