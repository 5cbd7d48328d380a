#pragma once
// Chain B of the default rack (the chain module in slot 12) made to hold the chain module and the
// given slots' modules only, published to the audio side.

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"

#include <initializer_list>

namespace effect_tests
{
inline void LayOutChainB(VoderirPlayer& player, std::initializer_list<int> slots)
{
    const int chainHost = player.GetSlotInfo(12)->hostId.load();
    player.ChangeLayout([&](RackLayoutNode& root) {
        for (int c = 0; c < root.GetNumChildren(); ++c)
        {
            RackLayoutNode& chain = *root.GetChild(c);
            if (chain.GetNumChildren() == 0 || chain.GetChild(0)->GetValue() != chainHost)
                continue;
            chain.ClearChildren();
            chain.InsertChild(0).SetValue(chainHost);
            for (int slot : slots) // entries name host ids
                chain.InsertChild(chain.GetNumChildren()).SetValue(player.GetSlotInfo(slot)->hostId.load());
        }
    });
}
}
