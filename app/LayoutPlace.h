#pragma once
// Where a queued module load or move goes, as an address that survives a rebuild of the rack's
// tree: the place `member` of the chain that holds module `anchor` (or, for a file drop, the
// module in slot `anchorSlot` when the command runs). A node pointer taken when the command was
// queued would name a node that a patch load queued ahead has reused or freed.

#include <cstdint>
#include <vector>

class RackLayoutNode;
class VoderirPlayer;

struct LayoutPlace
{
    // The place that node has in the player's live tree now (under the player lock); none when
    // node is null, a place that resolves to nothing when node is not in the tree.
    static LayoutPlace Of(VoderirPlayer& player, const RackLayoutNode* node);
    // The place `member` of the chain holding the module that slot holds when resolved.
    static LayoutPlace OfSlotChain(int slot, int member);

    // The node in live (the player's tree, under its lock), made when the chain is shorter; null
    // when the chain is gone or the place was none.
    RackLayoutNode* Resolve(VoderirPlayer& player, RackLayoutNode& live) const;

    bool IsNone() const noexcept { return member < 0 && !outside; }

    int anchorSlot = -1;
    int32_t anchorHost = 0;
    // Child indices from the root to the chain, for a chain that holds no module to find it by.
    std::vector<int> chainPath;
    int member = -1;
    bool outside = false;
};
