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
    return i >= 0 && i < int(children.size()) ? children[size_t(i)].get() : nullptr;
}

RackLayoutNode& RackLayoutNode::SetChild(int i, int32_t childValue)
{
    auto& child = EnsureChild(i);
    child.children.clear();
    child.SetValue(childValue);
    return child;
}

RackLayoutNode& RackLayoutNode::InsertChild(int i)
{
    auto node = std::make_unique<RackLayoutNode>();
    auto* raw = node.get();
    if (i < 0 || i >= int(children.size()))
        children.push_back(std::move(node));
    else
        children.insert(children.begin() + i, std::move(node));
    return *raw;
}

RackLayoutNode& RackLayoutNode::EnsureChild(int i)
{
    if (i < 0)
        i = 0;
    if (i < int(children.size()))
        SetValue(0);
    while (int(children.size()) <= i)
        children.push_back(std::make_unique<RackLayoutNode>());
    return *children[size_t(i)];
}

RackLayoutNode* RackLayoutNode::FindHost(int32_t hostId) noexcept
{
    if (GetValue() == hostId)
        return this;
    for (auto& c : children)
        if (auto* found = c->FindHost(hostId))
            return found;
    return nullptr;
}

bool RackLayoutNode::Contains(const RackLayoutNode* node) const noexcept
{
    if (node == this)
        return true;
    for (const auto& c : children)
        if (c->Contains(node))
            return true;
    return false;
}

void RackLayoutNode::CopyFrom(const RackLayoutNode& other)
{
    SetValue(other.GetValue());
    const size_t n = other.children.size();
    if (children.size() > n)
        children.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        if (i == children.size())
            children.push_back(std::make_unique<RackLayoutNode>());
        children[i]->CopyFrom(*other.children[i]);
    }
}
