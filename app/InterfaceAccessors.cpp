// Small accessors of the host interface kept with the patch code.
#include "app/StrandelInterface.h"
#include "engine/VoderirPlayer.h"

PluginManager* StrandelInterface::GetSlotHolder(int i)
{
    auto* player = GetEngine().GetPlayer(0);
    return player != nullptr ? player->GetPluginManager(i) : nullptr;
}

void StrandelInterface::MovePlugin(int hostId, RackLayoutNode* target)
{
    if (auto* player = GetEngine().GetPlayer(0))
    {
        player->MovePlugin(hostId, target);
        player->PublishLayout();
    }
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
