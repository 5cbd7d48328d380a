#pragma once
// A position record one thread publishes and any thread reads whole, neither waiting: the record's
// words between two steps of a sequence counter that is odd while they are written.
#include "engine/PlayHeadInfo.h"

#include <atomic>
#include <cstdint>

class PlayHeadRecord
{
public:
    PlayHeadRecord() noexcept { Publish(PlayHeadInfo {}); }
    // One writer at a time.
    void Publish(const PlayHeadInfo& info) noexcept;
    // Any thread: the last record published (after 64 tries at a record being written, the last
    // words read).
    PlayHeadInfo Read() const noexcept;

private:
    static constexpr int kWords = 5;
    std::atomic<uint32_t> sequence { 0 };
    std::atomic<uint64_t> words[kWords] {};
};
