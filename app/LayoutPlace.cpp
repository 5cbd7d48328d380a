/*
 * Turns a node into an address and that address back into a node. Of walks the live tree under the
 * player lock and records both the chain's first module id and its index path. Resolve uses the
 * slot if set, else the module id, else the path; it takes no lock itself, so the caller must hold
 * it.
 */
#include "app/LayoutPlace.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"

namespace
{
// Searches depth first; on success path holds the child indices leading down to node. The root
// itself is never compared, so it counts as not found.
bool FindPath(const RackLayoutNode& from, const RackLayoutNode* node, std::vector<int>& path)
{
    for (int i = 0; i < from.GetNumChildren(); ++i)
    {
        const RackLayoutNode* child = from.GetChild(i);
        path.push_back(i);
        if (child == node || FindPath(*child, node, path))
            return true;
        path.pop_back();
    }
    return false;
}
}

LayoutPlace LayoutPlace::Of(VoderirPlayer& player, const RackLayoutNode* node)
{
    LayoutPlace place;
    if (node == nullptr)
        return place;
    const juce::ScopedLock sl(player.GetPlayerLock());
    std::vector<int> path;
    if (!FindPath(player.GetLayout(), node, path))
    {
        place.outside = true;
        return place;
    }
    // For a node at path {2, 0, 1} the member is 1 and the chain is the node at {2, 0}.
    place.member = path.back();
    path.pop_back();
    RackLayoutNode* chain = &player.GetLayout();
    for (int i : path)
        chain = chain->GetChild(i);
    // The chain's first module names it wherever the chain moves.
    for (int i = 0; i < chain->GetNumChildren() && place.anchorHost == 0; ++i)
        place.anchorHost = chain->GetChild(i)->GetValue();
    place.chainPath = std::move(path);
    return place;
}

LayoutPlace LayoutPlace::OfSlotChain(int slot, int member)
{
    LayoutPlace place;
    place.anchorSlot = slot;
    place.member = member;
    return place;
}

RackLayoutNode* LayoutPlace::Resolve(VoderirPlayer& player, RackLayoutNode& live) const
{
    if (member < 0)
        return nullptr;
    RackLayoutNode* chain = nullptr;
    if (anchorSlot >= 0)
    {
        const SlotInfo* info = player.GetSlotInfo(anchorSlot);
        const int32_t id = info != nullptr ? info->hostId.load() : 0;
        chain = id != 0 ? RackLayoutNode::FindParentOf(&live, id) : nullptr;
    }
    else if (anchorHost != 0)
        chain = RackLayoutNode::FindParentOf(&live, anchorHost);
    else
    {
        chain = &live;
        for (int i : chainPath)
            if (chain != nullptr)
                chain = chain->ChildAt(i, false);
    }
    return chain != nullptr ? chain->ChildAt(member, true) : nullptr;
}
