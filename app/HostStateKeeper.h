#pragma once
// The host's view of the instance's rack while loads are on their way. A host may ask for the
// state at any moment: right after it gave one (the restore is only queued), before the start-up
// patch was built, or while a command thread holds the player lock. The keeper holds the bytes of
// the load that is pending, so that the state names the rack being loaded, and the last state
// saved, for when the rack cannot be read without waiting.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class HostStateKeeper
{
public:
    // A number for a load that is about to be queued; later loads get larger numbers.
    static uint64_t NextTicket() noexcept;

    // Keeps bytes as the state until the load of ticket ends or a newer load starts; an older
    // load's bytes never replace a newer one's.
    void Hold(uint64_t ticket, const void* data, size_t size);
    // The load of ticket begins: whatever an older load held is dropped.
    void Started(uint64_t ticket);
    // The load of ticket is over (done, failed, or never run): its held bytes are dropped.
    void Ended(uint64_t ticket);
    // The held bytes, when a pending load holds some.
    bool GetHeld(juce::MemoryBlock& out) const;
    bool Holds(uint64_t ticket) const;
    // A load holds bytes or a reload of the rack is queued.
    bool IsLoadPending() const;
    // A reload of the rack (a new rate or block size) is queued, and later done.
    void ReloadQueued() noexcept;
    void ReloadDone() noexcept;
    // Changes whenever a new load holds bytes or a reload is queued: a wait that gave up on one
    // load is not repeated for it.
    uint64_t Generation() const noexcept { return generation.load(); }

    // A restored state that could not be read: the host's state until the rack changes.
    void KeepUnreadable(const juce::MemoryBlock& bytes);
    bool GetUnreadable(juce::MemoryBlock& out) const;
    void RackChanged();

    // The last state read from the rack, given back when the rack cannot be read at once.
    void Remember(const juce::MemoryBlock& saved);
    bool GetRemembered(juce::MemoryBlock& out) const;

    // Any patch load marks the instance as having a rack of its own from then on.
    void MarkLoaded() noexcept { loaded.store(true); }
    bool HasLoaded() const noexcept { return loaded.load(); }

private:
    mutable std::mutex lock; // held only to copy bytes, never around any waiting
    uint64_t heldTicket = 0;
    bool holding = false;
    juce::MemoryBlock held, remembered, unreadable;
    std::atomic<bool> loaded { false };
    std::atomic<int> queuedReloads { 0 };
    std::atomic<uint64_t> generation { 0 };
};
