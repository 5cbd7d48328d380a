#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

// What real-time threads (audio, tracking) want said: a message for the user, a log line, or a
// coded notice that the message thread turns into its text. Producers never allocate, lock or
// wait; a full queue drops the new notice and counts it. The message thread's timer drains it.
struct AudioNotice
{
    enum class Kind : int32_t { message, logLine, forcedLogLine, coded };
    static constexpr int kTextBytes = 240;

    Kind kind = Kind::logLine;
    int32_t code = 0;     // for coded notices: which text the reader builds
    int32_t slot = -1;    // the rack slot it concerns, or -1
    int32_t value = 0;    // a number the text may carry
    char text[kTextBytes] = {}; // NUL-terminated, cut to fit
};

// Bounded multi-producer, multi-consumer ring (sequence-numbered cells), fixed capacity.
template <int Capacity>
class BoundedNoticeQueue
{
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    BoundedNoticeQueue() noexcept
    {
        for (int i = 0; i < Capacity; ++i)
            cells[(size_t) i].sequence.store((uint32_t) i, std::memory_order_relaxed);
    }

    // Real-time safe. Returns false (and counts the drop) when the queue is full.
    bool Push(const AudioNotice& notice) noexcept
    {
        uint32_t pos = writePos.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[pos & (Capacity - 1)];
            const uint32_t seq = cell.sequence.load(std::memory_order_acquire);
            const int32_t diff = (int32_t) (seq - pos);
            if (diff == 0)
            {
                if (writePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                {
                    cell.notice = notice;
                    cell.notice.text[AudioNotice::kTextBytes - 1] = 0;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
            {
                dropped.fetch_add(1, std::memory_order_relaxed);
                return false;
            }
            else
                pos = writePos.load(std::memory_order_relaxed);
        }
    }

    bool Push(AudioNotice::Kind kind, const char* text, int32_t code = 0, int32_t slot = -1, int32_t value = 0) noexcept
    {
        AudioNotice n;
        n.kind = kind;
        n.code = code;
        n.slot = slot;
        n.value = value;
        if (text != nullptr)
        {
            const size_t len = strnlen(text, AudioNotice::kTextBytes - 1);
            std::memcpy(n.text, text, len);
            n.text[len] = 0;
        }
        return Push(n);
    }

    bool Pop(AudioNotice& out) noexcept
    {
        uint32_t pos = readPos.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[pos & (Capacity - 1)];
            const uint32_t seq = cell.sequence.load(std::memory_order_acquire);
            const int32_t diff = (int32_t) (seq - (pos + 1));
            if (diff == 0)
            {
                if (readPos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                {
                    out = cell.notice;
                    cell.sequence.store(pos + Capacity, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
                return false;
            else
                pos = readPos.load(std::memory_order_relaxed);
        }
    }

    uint32_t DroppedCount() const noexcept { return dropped.load(std::memory_order_relaxed); }

private:
    struct Cell
    {
        std::atomic<uint32_t> sequence{0};
        AudioNotice notice;
    };
    std::array<Cell, (size_t) Capacity> cells;
    alignas(64) std::atomic<uint32_t> writePos{0};
    alignas(64) std::atomic<uint32_t> readPos{0};
    std::atomic<uint32_t> dropped{0};
};

// The queue one instance's real-time code reports through: the engine owns it, the host
// interface's timer drains it into messages and the log.
using AudioNoticeQueue = BoundedNoticeQueue<256>;
