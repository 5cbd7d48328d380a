#pragma once
// A position record that threads publish and any thread reads whole, none waiting: the record's
// words between two steps of a sequence counter that is odd while they are written. Writers take
// turns: one that finds another publishing leaves its record, and the other's stands.
#include "engine/PlayHeadInfo.h"

#include <atomic>
#include <cstdint>

class PlayHeadRecord
{
public:
    PlayHeadRecord() noexcept { Publish(PlayHeadInfo {}); }
    void Publish(const PlayHeadInfo& info) noexcept;
    // Any thread: the last record published (after 64 tries at a record being written, the last
    // words read).
    PlayHeadInfo Read() const noexcept;

private:
    static constexpr int kWords = 5;
    std::atomic_flag writing = ATOMIC_FLAG_INIT;
    std::atomic<uint32_t> sequence { 0 };
    std::atomic<uint64_t> words[kWords] {};
};
