#include "modules/framework/SharedPlayHeadInfo.h"

namespace
{
struct SharedRecord
{
    std::atomic<uint32_t> sequence { 0 };
    std::atomic<uint64_t> words[5] {};

    SharedRecord() { store(PlayHeadInfo {}); }

    // Release stores keep the opening sequence increment before them; acquire loads on the
    // reading side keep the closing sequence check after them (no fences needed).
    void store(const PlayHeadInfo& info) noexcept
    {
        uint64_t w[5];
        std::memcpy(w, &info, sizeof(w));
        for (int i = 0; i < 5; ++i)
            words[i].store(w[i], std::memory_order_release);
    }
};

SharedRecord& record() noexcept
{
    static SharedRecord r;
    return r;
}

// Several engines (plug-in instances) may publish: writers take turns on an odd sequence.
std::atomic_flag writing = ATOMIC_FLAG_INIT;
}

static_assert(sizeof(PlayHeadInfo) == 5 * sizeof(uint64_t));

void SharedPlayHeadInfo::Publish(const PlayHeadInfo& info) noexcept
{
    if (writing.test_and_set(std::memory_order_acquire))
        return; // another engine is publishing this very moment; its record stands
    auto& r = record();
    r.sequence.fetch_add(1, std::memory_order_relaxed);
    r.store(info);
    r.sequence.fetch_add(1, std::memory_order_release);
    writing.clear(std::memory_order_release);
}

PlayHeadInfo SharedPlayHeadInfo::Read() noexcept
{
    auto& r = record();
    uint64_t w[5];
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const uint32_t before = r.sequence.load(std::memory_order_acquire);
        for (int i = 0; i < 5; ++i)
            w[i] = r.words[i].load(std::memory_order_acquire);
        if ((before & 1u) == 0 && r.sequence.load(std::memory_order_relaxed) == before)
            break;
    }
    PlayHeadInfo info;
    std::memcpy(&info, w, sizeof(info));
    return info;
}
