#include "modules/framework/SharedPlayHeadInfo.h"

#include "engine/PlayHeadRecord.h"

namespace
{
PlayHeadRecord& record() noexcept
{
    static PlayHeadRecord r;
    return r;
}

// Several engines (plug-in instances) may publish: writers take turns.
std::atomic_flag writing = ATOMIC_FLAG_INIT;
}

void SharedPlayHeadInfo::Publish(const PlayHeadInfo& info) noexcept
{
    if (writing.test_and_set(std::memory_order_acquire))
        return; // another engine is publishing this very moment; its record stands
    record().Publish(info);
    writing.clear(std::memory_order_release);
}

PlayHeadInfo SharedPlayHeadInfo::Read() noexcept
{
    return record().Read();
}
