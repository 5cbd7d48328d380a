#include "render/IntroductionPatch.h"

#include "app/InterfaceCommand.h"
#include "app/StrandelInterface.h"

#include <atomic>

namespace
{
    std::atomic<bool> queued { false };
}

bool IntroductionPatch::QueueOnce (StrandelInterface& itf)
{
    if (queued.load() || ! itf.currentPatch.currentPatchPath.empty() || ! itf.IsCommandQueueIdle())
        return false;
    auto* command = new LoadPatchCommand (name);
    command->itf = &itf;
    itf.PushCommand (StrandelInterface::Queue::B, command);
    queued.store (true);
    return true;
}

bool IntroductionPatch::WasQueued() { return queued.load(); }
