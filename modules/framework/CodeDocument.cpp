/*
 * Edits a tree of named nodes through a character grid. Layout walks the tree and records a cell
 * per node, HandleKey moves the cursor or changes the tree and lays it out again, and
 * PickCurrentNode chooses the node that later keys act on. The placements hold raw pointers into
 * the tree, so a change to its nodes must be followed by Layout before the placements are read.
 * Moving the cursor leaves the current node as it was until the next pick.
 */
#include "modules/framework/CodeDocument.h"

#include "app/TreeTextReader.h"
#include "render/KeyEvent.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr int32_t kControl = 2;

// A name and its value: one child without children of its own.
bool IsPair(const TreeTextNode& node)
{
    return node.GetNumChildren() == 1 && node.children[0]->GetNumChildren() == 0;
}

int32_t Length(const std::string& text)
{
    // The cap keeps column sums within int32_t: a pair's value has no children, so a length is
    // added at most once on the way down.
    return int32_t(std::min<size_t>(text.size(), INT32_MAX / 4));
}
}

CodeDocument::CodeDocument(std::unique_ptr<TreeTextNode> document, const Keys& keyCodes)
    : root(std::move(document)), keys(keyCodes)
{
    Layout();
}

std::unique_ptr<TreeTextNode> CodeDocument::Parse(const char* text, size_t length)
{
    return TreeTextReader::ParseText(text, length);
}

std::string CodeDocument::GridText(const TreeTextNode& node)
{
    // A single child with children of its own also earns the separator here, although LayOut then
    // puts that child on the next row.
    return node.GetNumChildren() == 1 ? node.name + " : " : node.name;
}

void CodeDocument::Layout()
{
    placed.clear();
    if (root != nullptr)
        LayOut(*root, nullptr, 0, 0);
    // Find compares addresses without reading the old node, and the copy brings the current cell
    // up to date with the new layout.
    if (const Placed* p = Find(current.node))
        current = *p;
    else
        current = {};
}

int32_t CodeDocument::LayOut(TreeTextNode& node, TreeTextNode* parent, int32_t c, int32_t r)
{
    // An index and not a reference, because the recursion appends to placed and may move its
    // storage.
    const size_t index = placed.size();
    placed.push_back({ &node, parent, { c, r, 1, 1 } });
    int32_t last = r;
    // A pair shares one row: "gain : 5" at column 2 puts the value at 2 + 4 + 3 = 9. Other
    // children start on the row below the previous subtree, one column further right.
    if (IsPair(node))
        LayOut(*node.children[0], &node, c + Length(node.name) + 3, r);
    else
        for (auto& child : node.children)
            last = LayOut(*child, &node, c + 1, last + 1);
    placed[index].cell.height = last - r + 1;
    return last;
}

const CodeDocument::Placed* CodeDocument::Find(const TreeTextNode* node) const
{
    if (node == nullptr)
        return nullptr;
    for (const Placed& p : placed)
        if (p.node == node)
            return &p;
    return nullptr;
}

bool CodeDocument::InCurrentNode(int32_t gridRow) const
{
    return current.node != nullptr && gridRow >= current.cell.row
           && gridRow - current.cell.row < current.cell.height;
}

void CodeDocument::PickCurrentNode()
{
    const Placed* best = nullptr;
    // The strict comparison lets a pair's name win over its value, which has the same height and
    // comes later in the walk.
    for (const Placed& p : placed)
        if (p.node->kind == TreeTextNode::named && row >= p.cell.row && row - p.cell.row < p.cell.height
            && p.cell.column <= column && (best == nullptr || p.cell.height < best->cell.height))
            best = &p;
    current = best != nullptr ? *best : Placed {};
}

void CodeDocument::HandleKey(const KeyEvent& key)
{
    const int32_t code = key.keyCode;
    if (code == keys.leftKey)
        column -= column > 0 ? 1 : 0;
    else if (code == keys.rightKey)
        column += column < kLastColumn ? 1 : 0;
    else if (code == keys.upKey)
        row -= row > 0 ? 1 : 0;
    else if (code == keys.downKey)
        row += row < INT32_MAX ? 1 : 0;
    else if (root == nullptr)
        return; // without a document only the cursor moves
    else if (code == keys.returnKey)
        InsertAfterCurrent();
    else if (code == keys.backspaceKey)
        RemoveCurrent();
    else if ((key.modifiers & kControl) == 0 && code >= 'A' && code <= 'Z')
        Type(char('a' + (code - 'A'))); // letter keys arrive as capitals
    else if ((key.modifiers & kControl) == 0 && code >= 'a' && code <= 'z')
        Type(char(code));
}

void CodeDocument::InsertAfterCurrent()
{
    if (current.node == nullptr || current.parent == nullptr)
    {
        column = 0;
        row = 0;
        return;
    }
    auto& siblings = current.parent->children;
    const auto at = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const auto& c) { return c.get() == current.node; });
    if (at == siblings.end())
        return;
    auto node = std::make_unique<TreeTextNode>(TreeTextNode::named, "_");
    node->AddChild(std::make_unique<TreeTextNode>(TreeTextNode::number, "_"));
    const TreeTextNode* inserted = siblings.insert(at + 1, std::move(node))->get();
    Layout();
    if (const Placed* p = Find(inserted))
    {
        column = p->cell.column;
        row = p->cell.row;
    }
}

void CodeDocument::RemoveCurrent()
{
    if (current.node != nullptr && current.parent != nullptr)
    {
        auto& siblings = current.parent->children;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [this](const auto& c) { return c.get() == current.node; }),
                       siblings.end());
        // The erase destroyed the node, and current must not keep pointing at it.
        current = {};
    }
    Layout();
}

void CodeDocument::Type(char letter)
{
    if (current.node == nullptr)
        return;
    std::string& name = current.node->name;
    // With the name "gain" at column 4, cursor columns 4 to 7 overwrite a letter, 8 appends one,
    // and others change nothing.
    const int64_t at = int64_t(column) - current.cell.column;
    if (at >= 0 && at < int64_t(name.size()))
        name[size_t(at)] = letter;
    else if (at == int64_t(name.size()))
        name += letter;
    else
        return;
    Layout();
    ++column;
}
