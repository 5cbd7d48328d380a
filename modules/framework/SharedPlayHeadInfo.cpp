#include "modules/framework/SharedPlayHeadInfo.h"

#include "engine/PlayHeadRecord.h"

namespace
{
// Several engines (plug-in instances) may publish: one publishing this very moment has its
// record stand.
PlayHeadRecord& record() noexcept
{
    static PlayHeadRecord r;
    return r;
}
}

void SharedPlayHeadInfo::Publish(const PlayHeadInfo& info) noexcept
{
    record().Publish(info);
}

PlayHeadInfo SharedPlayHeadInfo::Read() noexcept
{
    return record().Read();
}
