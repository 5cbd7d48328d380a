/*
 * Finds the longest finite tail by asking every slot of every player whose processor implements
 * TailReporter. The result starts at 0, so empty racks and negative tails give 0.
 */
#include "app/RackTail.h"

#include "engine/PluginManager.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/TailReporter.h"
#include "modules/framework/VSTHostProcessor.h"

#include <algorithm>
#include <cmath>

double LongestRackTailSeconds(const VoderirEngine& engine)
{
    double longest = 0.0;
    for (int p = 0; p < engine.GetNumPlayers(); ++p)
    {
        const VoderirPlayer* player = engine.GetPlayer(p);
        if (player == nullptr)
            continue;
        for (int slot = 0; slot < VoderirPlayer::kNumSlots; ++slot)
        {
            const PluginManager* holder = player->GetPluginManager(slot);
            const auto processor = holder != nullptr ? holder->GetProcessor() : nullptr;
            // The cast yields null both for an empty slot and for a processor that reports no
            // tail.
            if (const auto* tail = dynamic_cast<const TailReporter*>(processor.get()))
            {
                const double seconds = tail->GetTailSeconds();
                // One infinite or NaN answer must not become the result for all racks.
                if (std::isfinite(seconds))
                    longest = std::max(longest, seconds);
            }
        }
    }
    return longest;
}
