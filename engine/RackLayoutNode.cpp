/*
 * Builds, edits, searches and copies an ordered tree in which each node owns its children. A
 * node's vector may be longer than numChildren: the nodes past that count are spares, so shrinking
 * only lowers the count, and growing goes through AppendChild, which takes a spare before it makes
 * a node. A walk over the children must therefore stop at numChildren, not at the vector's size.
 */
#include "engine/RackLayoutNode.h"

RackLayoutNode::RackLayoutNode() { children.reserve(8); }

RackLayoutNode::RackLayoutNode(const RackLayoutNode& other) : RackLayoutNode() { CopyFrom(other); }

RackLayoutNode& RackLayoutNode::operator=(const RackLayoutNode& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

RackLayoutNode::~RackLayoutNode() = default;

RackLayoutNode* RackLayoutNode::GetChild(int i) const noexcept
{
    return i >= 0 && i < numChildren ? children[size_t(i)].get() : nullptr;
}

RackLayoutNode& RackLayoutNode::SetChild(int i, int32_t childValue)
{
    // When child i already exists, this also sets the parent's own value to 0, through
    // EnsureChild.
    auto& child = EnsureChild(i);
    child.ClearChildren();
    child.SetValue(childValue);
    return child;
}

RackLayoutNode& RackLayoutNode::AppendChild()
{
    if (numChildren == int(children.size()))
        children.push_back(std::make_unique<RackLayoutNode>());
    auto& child = *children[size_t(numChildren++)];
    // A spare still has the value and child count of its last use, so both are reset before it is
    // handed out.
    child.SetValue(0);
    child.ClearChildren();
    return child;
}

RackLayoutNode& RackLayoutNode::InsertChild(int i)
{
    if (i < 0 || i >= numChildren)
        return AppendChild();
    // The insert shifts the spares along with the used children, so the used ones stay in front. A
    // new node is made here even when spares exist.
    children.insert(children.begin() + i, std::make_unique<RackLayoutNode>());
    ++numChildren;
    return *children[size_t(i)];
}

RackLayoutNode& RackLayoutNode::EnsureChild(int i)
{
    if (i < 0)
        i = 0;
    if (i < numChildren)
        SetValue(0);
    // With 2 children, i = 4 appends three.
    while (numChildren <= i)
        AppendChild();
    return *children[size_t(i)];
}

RackLayoutNode* RackLayoutNode::ChildAt(int i, bool create)
{
    if (i < 0)
        return nullptr;
    if (i < numChildren)
        return GetChild(i);
    return create ? &EnsureChild(i) : nullptr;
}

RackLayoutNode* RackLayoutNode::FindHost(int32_t hostId) noexcept
{
    if (GetValue() == hostId)
        return this;
    for (int i = 0; i < numChildren; ++i)
        if (auto* found = children[size_t(i)]->FindHost(hostId))
            return found;
    return nullptr;
}

RackLayoutNode* RackLayoutNode::FindParentOf(RackLayoutNode* root, int32_t id) noexcept
{
    if (root == nullptr)
        return nullptr;
    for (int i = 0; i < root->numChildren; ++i)
    {
        auto* child = root->children[size_t(i)].get();
        if (child->GetValue() == id)
            return root;
        if (auto* found = FindParentOf(child, id))
            return found;
    }
    return nullptr;
}

bool RackLayoutNode::Contains(const RackLayoutNode* node) const noexcept
{
    if (node == this)
        return true;
    for (int i = 0; i < numChildren; ++i)
        if (children[size_t(i)]->Contains(node))
            return true;
    return false;
}

void RackLayoutNode::CopyFrom(const RackLayoutNode& other)
{
    if (&other == this)
        return;
    SetValue(other.GetValue());
    numChildren = 0;
    for (int i = 0; i < other.numChildren; ++i)
        AppendChild().CopyFrom(*other.children[size_t(i)]);
}
