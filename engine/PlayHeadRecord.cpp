#include "engine/PlayHeadRecord.h"

#include <cstring>

static_assert(sizeof(PlayHeadInfo) == 5 * sizeof(uint64_t));

void PlayHeadRecord::Publish(const PlayHeadInfo& info) noexcept
{
    if (writing.test_and_set(std::memory_order_acquire))
        return;
    uint64_t w[kWords];
    std::memcpy(w, &info, sizeof(w));
    sequence.fetch_add(1, std::memory_order_relaxed);
    // Release stores keep the opening increment before them; acquire loads on the reading side
    // keep the closing sequence check after them (no fences needed).
    for (int i = 0; i < kWords; ++i)
        words[i].store(w[i], std::memory_order_release);
    sequence.fetch_add(1, std::memory_order_release);
    writing.clear(std::memory_order_release);
}

PlayHeadInfo PlayHeadRecord::Read() const noexcept
{
    uint64_t w[kWords];
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        for (int i = 0; i < kWords; ++i)
            w[i] = words[i].load(std::memory_order_acquire);
        if ((before & 1u) == 0 && sequence.load(std::memory_order_relaxed) == before)
            break;
    }
    PlayHeadInfo info;
    std::memcpy(&info, w, sizeof(info));
    return info;
}
