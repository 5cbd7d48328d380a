// The reset every patch load starts with, and the default rack.
#include "app/StrandelInterface.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/LoadData.h"

namespace
{
constexpr int kMidiControlSlot = 32;

// The layout [1, [5], [12, ∅, 14, 15], [19], [26, 27, ∅, ∅, ∅, 31]] in slots (-1 for ∅).
const std::vector<std::vector<int>> defaultColumns = { { 5 }, { 12, -1, 14, 15 }, { 19 }, { 26, 27, -1, -1, -1, 31 } };
}

void StrandelInterface::BuildDefaultPatch(const std::string& name)
{
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return;
    player->GetLayout().CopyFrom(RackLayoutNode());
    for (int slot = 0; slot < VoderirPlayer::kNumSlots; ++slot)
        if (slot != kMidiControlSlot)
            player->ClearSlot(slot, true);
    currentPatch.currentPatchPath = name;
    currentPatch.patchSerial += 1;
    currentPatch.marker = 0;
    currentPatch.rackRows = 2;
    if (name.empty())
    {
        const LoadData none;
        std::string error;
        const auto create = [&](int slot, const char* type) { CreateModule(error, slot, type, none, false); };
        create(34, "Patch Settings");
        // The tracker by instrument type: 0 has none, the guitar editions "Strandel 3".
        if (instrumentType == 30)
            create(1, "Corvane");
        else if (instrumentType == 17)
            create(1, "Strandel HEX");
        else if (instrumentType == 100)
            create(1, "Tessaly");
        else if (instrumentType != 0)
            create(1, "Strandel 3");
        for (int slot : { 5, 12, 19, 27 })
            create(slot, "Chain");
        create(33, "Keyboard");
        create(14, "Dynamics");
        create(15, "Sustain");
        create(26, "Mixer");
        create(31, "Reverb");

        const auto id = [&](int slot) { return slot < 0 ? 0 : player->GetSlotInfo(slot)->hostId.load(); };
        RackLayoutNode root;
        root.InsertChild(0).SetValue(id(1));
        for (const auto& column : defaultColumns)
        {
            auto& node = root.InsertChild(root.GetNumChildren());
            for (int slot : column)
                node.InsertChild(node.GetNumChildren()).SetValue(id(slot));
        }
        player->GetLayout().CopyFrom(root);
    }
    player->PublishLayout();
}
