#include "app/ModuleChoice.h"

#include "app/StrandelInterface.h"
#include "engine/PluginManager.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/PreparedPluginInstances.h"
#include "modules/framework/VSTHostProcessor.h"

#include <algorithm>

#include <vector>

namespace
{
// The slot's record, its row of the edit table and every cable that reads that row, copied so
// that a failed replacement can put them back.
struct SlotSnapshot
{
    std::shared_ptr<VSTHostProcessor> processor;
    int32_t slotIndex = 0, hostId = 0;
    std::string name;
    uint8_t active = 0;
    PanelAppearance appearance;
    std::vector<ModulationDesc> row;
    std::vector<std::pair<int, ModulationDesc>> cables; // edit-table index, entry

    SlotSnapshot(VoderirPlayer& player, int slot)
    {
        constexpr int n = VoderirPlayer::kNumParameters;
        processor = player.GetPluginManager(slot)->GetProcessor();
        const SlotInfo& info = *player.GetSlotInfo(slot);
        slotIndex = info.slotIndex.load();
        hostId = info.hostId.load();
        name = info.name;
        active = info.active.load();
        appearance = info.appearance;
        const ModulationDesc* table = player.GetEditTable();
        const ModulationDesc* own = table + slot * n;
        row.assign(own, own + n);
        for (int i = 0; i < VoderirPlayer::kNumSlots * n; ++i)
            if (table[i].kind == ModulationDesc::CABLE && table[i].cableSource >= own && table[i].cableSource < own + n)
                cables.emplace_back(i, table[i]);
    }

    void Restore(VoderirPlayer& player, int slot) const
    {
        player.GetPluginManager(slot)->Install(processor);
        SlotInfo& info = *player.GetSlotInfo(slot);
        info.slotIndex.store(slotIndex);
        info.hostId.store(hostId);
        info.name = name;
        info.active.store(active);
        info.appearance = appearance;
        ModulationDesc* table = player.GetEditTable();
        std::copy(row.begin(), row.end(), table + slot * VoderirPlayer::kNumParameters);
        for (const auto& [index, entry] : cables)
            table[index] = entry;
    }
};
}

std::string LoadChosenModule(StrandelInterface& itf, int slot, const std::string& type)
{
    auto* player = itf.GetEngine().GetPlayer(0);
    if (player == nullptr || player->GetPluginManager(slot) == nullptr)
        return "No host";
    std::string error;
    {
        // A hosted plug-in is made first, off the player lock (making it may wait for the message
        // thread); the slot and its rows of the edit table then change under the lock, as a patch
        // load changes them, so that the timer's commit never reads rows half written.
        const prepared_plugins::Scope hosted(itf.GetEngine(), itf.DescribeHostedPlugins({ type }));
        const juce::ScopedLock built(player->GetPlayerLock());
        const SlotSnapshot before(*player, slot);
        itf.CreateModule(error, slot, type, LoadData(), true);
        if (!error.empty() && before.processor != nullptr)
            before.Restore(*player, slot);
    }
    if (error.empty())
        itf.RackChanged();
    return error;
}
