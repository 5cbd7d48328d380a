#pragma once
// The document of the code module's panel editor: a tree-text tree laid out on a character grid,
// a cursor on that grid, the node the cursor is in, and the keys that edit the tree. Plain C++
// (no JUCE) so that the sanitizer build can compile it alone.

#include "app/TreeTextNode.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct KeyEvent;

class CodeDocument
{
public:
    static constexpr int32_t kLastColumn = 50; // the right arrow stops here

    // A node's place on the grid, in columns and rows.
    struct Cell
    {
        int32_t column = 0;
        int32_t row = 0;
        int32_t width = 1;
        int32_t height = 1;
    };
    struct Placed
    {
        TreeTextNode* node = nullptr;
        TreeTextNode* parent = nullptr; // null for the root
        Cell cell;
    };

    // The key codes the editor answers (the platform's, as the module fills them in).
    struct Keys
    {
        int32_t returnKey = 13;
        int32_t backspaceKey = 8;
        int32_t leftKey = 0;
        int32_t rightKey = 0;
        int32_t upKey = 0;
        int32_t downKey = 0;
    };

    // root may be null: then only the cursor moves.
    CodeDocument(std::unique_ptr<TreeTextNode> root, const Keys& keys);

    // The document of a text; null when it yields no node.
    static std::unique_ptr<TreeTextNode> Parse(const char* text, size_t length);
    // What a node shows on the grid: its name, then " : " when it has exactly one child.
    static std::string GridText(const TreeTextNode& node);

    void Layout();
    void HandleKey(const KeyEvent& key);
    // The cursor's node becomes the node of kind 's' with the fewest rows that holds the cursor
    // row and starts at or left of the cursor column (the first of equals); none when no node does.
    void PickCurrentNode();

    const TreeTextNode* Root() const { return root.get(); }
    const std::vector<Placed>& Placement() const { return placed; }
    // Null when no node is current.
    const Placed* Current() const { return current.node != nullptr ? &current : nullptr; }
    int32_t CursorColumn() const { return column; }
    int32_t CursorRow() const { return row; }
    // True when the grid row lies inside the current node's rows.
    bool InCurrentNode(int32_t gridRow) const;

private:
    int32_t LayOut(TreeTextNode& node, TreeTextNode* parent, int32_t c, int32_t r);
    const Placed* Find(const TreeTextNode* node) const;
    void InsertAfterCurrent();
    void RemoveCurrent();
    void Type(char letter);

    std::unique_ptr<TreeTextNode> root;
    Keys keys;
    std::vector<Placed> placed; // in the order of the layout walk
    Placed current;
    int32_t column = 0;
    int32_t row = 0;
};
