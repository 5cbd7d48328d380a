// The host's view of the rack: what the state holds while loads are pending or the rack is being
// rebuilt, and how an offline render waits for a pending load.
#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "engine/HalvardAmpWiring.h"
#include "engine/PluginManager.h"
#include "engine/VoderirPlayer.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr int kMidiControlSlot = 32, kPatchSettingsSlot = 34;
// How long a state save keeps trying a busy rack when there is no earlier state to give.
constexpr int kBusyRackPatienceMs = 2000;
}

bool StrandelInterface::SaveHostState(juce::MemoryBlock& out)
{
    const auto started = juce::Time::getMillisecondCounter();
    for (;;)
    {
        // A pending start-up or restore load: the state is the rack being loaded.
        if (hostState.GetHeld(out))
            return true;
        // A restored state that could not be read stays the state until the rack changes.
        if (hostState.GetUnreadable(out))
            return true;
        if (GetEngine().GetPlayer(0) == nullptr)
            return false;
        ByteBuffer bytes;
        if (TrySavePatchToState(bytes))
        {
            out.replaceAll(bytes.GetData(), size_t(bytes.GetLength()));
            hostState.Remember(out);
            return true;
        }
        // The rack is being rebuilt (the loader holds the player lock): the last state saved.
        if (hostState.GetRemembered(out))
            return true;
        if (juce::Time::getMillisecondCounter() - started > uint32_t(kBusyRackPatienceMs))
            break;
        juce::Thread::sleep(5);
    }
    Log("State not saved: the rack stayed busy");
    return false;
}

bool StrandelInterface::HasRack()
{
    if (hostState.HasLoaded())
        return true;
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return false;
    for (int slot = 0; slot < VoderirPlayer::kNumSlots; ++slot)
        if (slot != kMidiControlSlot && slot != kPatchSettingsSlot && !player->GetPluginManager(slot)->IsEmpty())
            return true;
    return false;
}

bool StrandelInterface::IsRackChangePending()
{
    if (hostState.IsLoadPending())
        return true;
    // A new rate or block size asked for a rebuild that the timer has not queued yet.
    auto* player = GetEngine().GetPlayer(0);
    const auto stage = player != nullptr ? player->GetOutputProcessing() : nullptr;
    const auto* wiring = dynamic_cast<const HalvardAmpWiring*>(stage.get());
    return wiring != nullptr && wiring->IsReloadRequested();
}

bool StrandelInterface::WaitForPendingLoad(int timeoutMs)
{
    const auto started = juce::Time::getMillisecondCounter();
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    while (IsRackChangePending())
    {
        if (juce::Time::getMillisecondCounter() - started > uint32_t(timeoutMs))
            return false;
        // The timer cannot fire while this thread waits in it: do its work here.
        if (onMessageThread)
            RunTimerTick();
        juce::Thread::sleep(2);
    }
    return true;
}
