// Small accessors of the host interface kept with the patch code.
#include "app/StrandelInterface.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/PluginCatalogue.h"

PluginManager* StrandelInterface::GetSlotHolder(int i)
{
    // Null when there is no player, so callers have to check before they use the holder.
    auto* player = GetEngine().GetPlayer(0);
    return player != nullptr ? player->GetPluginManager(i) : nullptr;
}

void StrandelInterface::MovePlugin(int hostId, RackLayoutNode* target)
{
    if (auto* player = GetEngine().GetPlayer(0))
        player->MovePlugin(hostId, target); // publishes its change
}

juce::String StrandelInterface::GetInstrumentName() const
{
    switch (instrumentType)
    {
        case 10: return "Guitar";
        case 20: return "Bass";
        case 30: return "Cello";
        case 100: return "Tessaly";
        default: return "UNDEFINED INSTRUMENT";
    }
}

std::shared_ptr<Processor2> StrandelInterface::GetSlotProcessor(int slot)
{
    auto* player = GetEngine().GetPlayer(0);
    // Slot 0 and negative numbers give null without asking the player.
    return slot > 0 && player != nullptr ? player->GetProcessor(slot) : nullptr;
}

juce::String StrandelInterface::GetTrackerName()
{
    // The tracker is whatever processor sits in slot 1. The shared pointer keeps it alive while
    // its name is copied, and without a processor the name is empty.
    const auto tracker = GetSlotProcessor(1);
    return tracker != nullptr ? juce::String::fromUTF8(tracker->GetName().c_str()) : juce::String();
}

juce::Array<juce::PluginDescription> StrandelInterface::GetPluginDescriptions(int kind)
{
    return GetEngine().GetPluginList(kind).getTypes();
}

void StrandelInterface::RebuildBuiltInList()
{
    auto& list = GetEngine().GetPluginList(2);
    // Clearing first drops entries that AddBuiltInDescriptions does not supply again.
    list.clear();
    AddBuiltInDescriptions(list);
}

// Calls CallJob with nothing to run and uses only its return value: above zero counts as running.
bool StrandelInterface::IsJobRunning() { return GetEngine().CallJob(nullptr, nullptr, nullptr) > 0; }

const uint64_t* StrandelInterface::GetOnsetHistory()
{
    // Null without a player, so a caller cannot take the history for granted.
    auto* player = GetEngine().GetPlayer(0);
    return player != nullptr ? player->GetOnsetHistory() : nullptr;
}

const uint64_t* StrandelInterface::GetOnsetGrid()
{
    auto* player = GetEngine().GetPlayer(0);
    return player != nullptr ? player->GetOnsetGrid() : nullptr;
}

// Only the tempo is used; the four unnamed parameters are ignored. Without a player the result is
// false.
bool StrandelInterface::StartLiveTrack(int32_t tempo, int32_t, int32_t, int32_t, int32_t)
{
    auto* player = GetEngine().GetPlayer(0);
    return player != nullptr && player->StartLiveTrack(tempo);
}

void StrandelInterface::NotifyPlatform() { GetEngine().GetPlatform().Unused9(); }

bool StrandelInterface::EmbedPlatformWindow(void* parentWindow, void* childWindow)
{
    return GetEngine().GetPlatform().SetParent(parentWindow, childWindow);
}

int StrandelInterface::GetInterfaceNumber() const
{
    const std::lock_guard<std::mutex> guard(stateLock);
    return interfaceNumber;
}

void StrandelInterface::SetInterfaceNumber(int value)
{
    const std::lock_guard<std::mutex> guard(stateLock);
    interfaceNumber = value;
}

void StrandelInterface::SetMappedNumber(int key, int value)
{
    const std::lock_guard<std::mutex> guard(stateLock);
    // Adds the key, or replaces the number it already had.
    mappedNumbers[key] = value;
}

void StrandelInterface::EraseMappedNumber(int key)
{
    const std::lock_guard<std::mutex> guard(stateLock);
    // Erasing a key that is not in the map does nothing.
    mappedNumbers.erase(key);
}

int StrandelInterface::FindKeyOfMappedNumber(int value) const
{
    const std::lock_guard<std::mutex> guard(stateLock);
    // Searches by value, so it walks the entries in turn: with 1 mapped to 5 and 2 mapped to 7,
    // asking for 7 gives 2. If several keys share the value, the first one reached wins. A result
    // of -1 means no match, so -1 is not usable as a key here.
    for (const auto& [key, mapped] : mappedNumbers)
        if (mapped == value)
            return key;
    return -1;
}
