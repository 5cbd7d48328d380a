// The reset every patch load starts with, and the default rack.
#include "app/PatchSerial.h"
#include "app/SlotLayout.h"
#include "app/StrandelInterface.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/LoadData.h"

namespace
{
// ResetRack skips this slot, so the module in it survives patch changes.
constexpr int kMidiControlSlot = 32;
}

// The layout stores host ids, read as they stand at this call, so create the modules first.
// Singles become direct children of the root, and each column a child with its own children: { 12,
// -1, 14 } gives id, 0, id, where 0 marks a gap.
void SetSlotLayout(VoderirPlayer& player, const std::vector<int>& singles, const std::vector<std::vector<int>>& columns)
{
    const auto id = [&](int slot) { return slot < 0 ? 0 : player.GetSlotInfo(slot)->hostId.load(); };
    RackLayoutNode root;
    for (int slot : singles)
        root.InsertChild(root.GetNumChildren()).SetValue(id(slot));
    for (const auto& column : columns)
    {
        auto& node = root.InsertChild(root.GetNumChildren());
        for (int slot : column)
            node.InsertChild(node.GetNumChildren()).SetValue(id(slot));
    }
    player.GetLayout().CopyFrom(root);
    // Edits to the live tree count for the audio thread only once published.
    player.PublishLayout();
}

VoderirPlayer* StrandelInterface::ResetRack(const std::string& name)
{
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return nullptr;
    player->GetLayout().CopyFrom(RackLayoutNode());
    for (int slot = 0; slot < VoderirPlayer::kNumSlots; ++slot)
        if (slot != kMidiControlSlot)
            player->ClearSlot(slot, true);
    currentPatch.currentPatchPath = name;
    currentPatch.patchSerial = NextPatchSerial();
    // Callers wanting another marker or row count must set it after the reset, which overwrites
    // both.
    currentPatch.marker = 0;
    currentPatch.rackRows = 2;
    player->PublishLayout();
    return player;
}

void StrandelInterface::BuildDefaultPatch(const std::string& name)
{
    auto* player = ResetRack(name);
    // A named patch gets only the emptied rack; the default modules are built for an empty name
    // alone.
    if (player == nullptr || ! name.empty())
        return;
    const LoadData none;
    std::string error;
    const auto create = [&](int slot, const char* type) { CreateModule(error, slot, type, none, false); };
    create(34, "Patch Settings");
    // Fills slot 1, the single in the layout below, unless instrumentType is 0.
    CreateTracker(none);
    for (int slot : { 5, 12, 19, 27 })
        create(slot, "Chain");
    create(33, "Keyboard");
    create(14, "Dynamics");
    create(15, "Sustain");
    create(26, "Mixer");
    create(31, "Reverb");
    SetSlotLayout(*player, { 1 }, { { 5 }, { 12, -1, 14, 15 }, { 19 }, { 26, 27, -1, -1, -1, 31 } });
}
