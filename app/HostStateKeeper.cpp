/*
 * Decides by ticket number whose bytes stand for the rack while loads overlap. One mutex guards
 * the byte blocks and the holding flag; the counters are atomics that can be read without it.
 */
#include "app/HostStateKeeper.h"

namespace
{
bool CopyOut(const juce::MemoryBlock& kept, juce::MemoryBlock& out)
{
    // An empty block means nothing was kept, and out then stays as it was.
    if (kept.isEmpty())
        return false;
    out = kept;
    return true;
}
}

uint64_t HostStateKeeper::NextTicket() noexcept
{
    static std::atomic<uint64_t> counter { 0 };
    return ++counter;
}

void HostStateKeeper::Hold(uint64_t ticket, const void* data, size_t size)
{
    const std::lock_guard<std::mutex> guard(lock);
    // An equal ticket passes, so a load may replace its own bytes.
    if (holding && ticket < heldTicket)
        return;
    heldTicket = ticket;
    holding = true;
    held.replaceAll(data, size);
    ++generation;
}

void HostStateKeeper::Started(uint64_t ticket)
{
    const std::lock_guard<std::mutex> guard(lock);
    // A load's own start keeps its bytes: with ticket 4 held, Started(4) changes nothing, while
    // Started(5) drops them.
    if (holding && ticket > heldTicket)
    {
        holding = false;
        held.reset();
    }
}

void HostStateKeeper::Ended(uint64_t ticket)
{
    const std::lock_guard<std::mutex> guard(lock);
    // The end of load 4 must not drop bytes that load 5 has since put in place.
    if (holding && ticket == heldTicket)
    {
        holding = false;
        held.reset();
    }
}

bool HostStateKeeper::GetHeld(juce::MemoryBlock& out) const
{
    const std::lock_guard<std::mutex> guard(lock);
    if (!holding)
        return false;
    out = held;
    return true;
}

bool HostStateKeeper::Holds(uint64_t ticket) const
{
    const std::lock_guard<std::mutex> guard(lock);
    return holding && heldTicket == ticket;
}

bool HostStateKeeper::IsLoadPending() const
{
    // Queued reloads hold no bytes, so they are counted separately.
    if (queuedReloads.load() > 0)
        return true;
    const std::lock_guard<std::mutex> guard(lock);
    return holding;
}

void HostStateKeeper::ReloadQueued() noexcept
{
    ++queuedReloads;
    ++generation;
}

void HostStateKeeper::ReloadDone() noexcept
{
    // Must pair with one ReloadQueued: two queued and one done leave 1, which still counts as
    // pending.
    --queuedReloads;
}

void HostStateKeeper::KeepUnreadable(const juce::MemoryBlock& bytes)
{
    const std::lock_guard<std::mutex> guard(lock);
    unreadable = bytes;
}

bool HostStateKeeper::GetUnreadable(juce::MemoryBlock& out) const
{
    const std::lock_guard<std::mutex> guard(lock);
    return CopyOut(unreadable, out);
}

void HostStateKeeper::RackChanged()
{
    const std::lock_guard<std::mutex> guard(lock);
    unreadable.reset();
}

void HostStateKeeper::Remember(const juce::MemoryBlock& saved)
{
    const std::lock_guard<std::mutex> guard(lock);
    remembered = saved;
}

bool HostStateKeeper::GetRemembered(juce::MemoryBlock& out) const
{
    const std::lock_guard<std::mutex> guard(lock);
    return CopyOut(remembered, out);
}
