#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// One node of the rack layout: a module's host id (0 for none) and ordered, owned children. The
// root holds single positions (leaves such as the tracker) and chain columns (value 0).
// The player's live tree is touched only by writers (message and command threads); the audio
// thread reads immutable copies the player publishes (VoderirPlayer::PublishLayout).
class RackLayoutNode
{
public:
    RackLayoutNode();
    RackLayoutNode(const RackLayoutNode& other);
    RackLayoutNode& operator=(const RackLayoutNode& other);
    ~RackLayoutNode();

    int32_t GetValue() const noexcept { return value.load(std::memory_order_relaxed); }
    void SetValue(int32_t v) noexcept { value.store(v, std::memory_order_relaxed); }

    int GetNumChildren() const noexcept { return numChildren; }
    RackLayoutNode* GetChild(int i) const noexcept;

    // Makes child i exist, then empties it and gives it the value.
    RackLayoutNode& SetChild(int i, int32_t childValue);
    // Inserts a new empty child at i, or appends it when i is at or past the end.
    RackLayoutNode& InsertChild(int i);
    // Appends empty children until child i exists; when it already exists, this node's value
    // becomes 0 and nothing is appended.
    RackLayoutNode& EnsureChild(int i);
    void ClearChildren() noexcept { numChildren = 0; }
    // Child i; past the end null, or with create the empty children up to i are appended and the
    // new child i answered. A negative index is never a child.
    RackLayoutNode* ChildAt(int i, bool create);

    // The first node (depth first, this node included) whose value is hostId, or null.
    RackLayoutNode* FindHost(int32_t hostId) noexcept;
    // The node one of whose children has the value id, depth first: each child is tested before
    // the subtree below it and before the next child; null when none.
    static RackLayoutNode* FindParentOf(RackLayoutNode* root, int32_t id) noexcept;
    // Whether node is this node or lies below it.
    bool Contains(const RackLayoutNode* node) const noexcept;

    // Deep copy that reuses this tree's nodes: a node once made is kept as a spare when the tree
    // shrinks, so copying shapes already seen (the audio thread's per-block copy) never allocates
    // or frees.
    void CopyFrom(const RackLayoutNode& other);

private:
    // The next child slot as a fresh empty node: a spare when there is one, else a new node.
    RackLayoutNode& AppendChild();

    std::vector<std::unique_ptr<RackLayoutNode>> children; // the first numChildren are in use
    int numChildren = 0;
    std::atomic<int32_t> value { 0 };
};
