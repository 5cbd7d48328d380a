/*
 * Carries recorded blocks from the audio thread to the bank through a ring of preallocated
 * records. Pushing fills one slot; HandlePending consumes one, and the thread polls for more. The
 * worker loop, Flush and the destructor consume under the same lock, so the queue has one reader
 * at a time.
 */
#include "modules/samplers/RipperBankWorker.h"

#include <algorithm>

RipperBankWorker::RipperBankWorker(std::function<void(const char*)> logger)
    : juce::Thread("ripperbank"), log(std::move(logger)), records(new Record[kQueueBlocks])
{
    startThread();
}

RipperBankWorker::~RipperBankWorker()
{
    // Waits without a time limit, so the loop has ended before the rest is drained here.
    stopThread(-1);
    const juce::ScopedLock lock(handling);
    while (HandlePending())
    {
    }
    bank.WriteFiles();
    writes.fetch_add(1);
}

bool RipperBankWorker::Push(const Record& fill) noexcept
{
    const auto scope = fifo.write(1);
    if (scope.blockSize1 < 1)
    {
        dropped.fetch_add(1);
        return false;
    }
    // The samples are left out, since a reset mark's are not read. The slot reaches the reader
    // when scope ends, after these writes.
    Record& r = records[std::size_t(scope.startIndex1)];
    r.reset = fill.reset;
    r.note = fill.note;
    r.strike = fill.strike;
    r.count = fill.count;
    return true;
}

bool RipperBankWorker::PushBlock(int32_t note, int32_t strike, const StereoBlock& block) noexcept
{
    // Keeps the copies below within the record's arrays.
    const int count = std::clamp(int(block.count), 0, kMaxSignalSamples);
    const auto scope = fifo.write(1);
    if (scope.blockSize1 < 1)
    {
        dropped.fetch_add(1);
        return false;
    }
    Record& r = records[std::size_t(scope.startIndex1)];
    r.reset = false;
    r.note = note;
    r.strike = strike;
    r.count = count;
    std::copy(block.left, block.left + count, r.left);
    std::copy(block.right, block.right + count, r.right);
    return true;
}

bool RipperBankWorker::PushReset() noexcept
{
    Record mark;
    mark.reset = true;
    return Push(mark);
}

bool RipperBankWorker::HandlePending()
{
    const auto scope = fifo.read(1);
    if (scope.blockSize1 < 1)
        return false;
    const Record& r = records[std::size_t(scope.startIndex1)];
    if (r.reset)
    {
        // Queue order separates the takes: blocks pushed before the mark are in this bank, later
        // ones go into the empty one.
        bank.WriteFiles();
        bank = RipperBank();
        writes.fetch_add(1);
    }
    else
        bank.Append(r.note, r.strike, r.left, r.right, r.count);
    return true;
}

void RipperBankWorker::Flush()
{
    const juce::ScopedLock lock(handling);
    while (HandlePending())
    {
    }
}

void RipperBankWorker::run()
{
    while (!threadShouldExit())
    {
        {
            const juce::ScopedLock lock(handling);
            while (HandlePending())
            {
            }
            if (dropped.load() > 0 && !droppedLogged)
            {
                droppedLogged = true;
                if (log)
                    log("Ripper: the bank queue was full, blocks were dropped");
            }
        }
        // A push does not wake the thread, so a block can wait about 5 ms.
        wait(5);
    }
}
