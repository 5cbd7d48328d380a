#include "render/IntroductionPatch.h"

#include "app/InterfaceCommand.h"
#include "app/StrandelInterface.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"

#include <atomic>

namespace
{
    std::atomic<bool> queued { false };
}

namespace
{
    // The path is written by loads under the player lock; a frame that finds the lock taken (a
    // load under way) asks again in the next frame.
    bool NoPatchYet (StrandelInterface& itf)
    {
        auto* player = itf.GetEngine().GetPlayer (0);
        if (player == nullptr)
            return itf.currentPatch.currentPatchPath.empty();
        const juce::ScopedTryLock sl (player->GetPlayerLock());
        return sl.isLocked() && itf.currentPatch.currentPatchPath.empty();
    }
}

bool IntroductionPatch::QueueOnce (StrandelInterface& itf)
{
    if (queued.load() || ! itf.IsCommandQueueIdle() || ! NoPatchYet (itf))
        return false;
    auto* command = new LoadPatchCommand (name);
    command->itf = &itf;
    itf.PushCommand (StrandelInterface::Queue::B, command);
    queued.store (true);
    return true;
}

bool IntroductionPatch::WasQueued() { return queued.load(); }

bool IntroductionOffer::Tick()
{
    if (open && (IntroductionPatch::WasQueued() || itf.GetHostState().HasLoaded() || IntroductionPatch::QueueOnce (itf)))
        open = false;
    return open;
}
