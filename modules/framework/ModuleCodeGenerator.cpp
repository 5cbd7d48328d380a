/*
 * Writes C source text from a tree in two passes. CountSlots first gives the nodes their stack
 * slots; then Emit writes one function per node, calling itself for sub-nodes that need a function
 * of their own. Operand turns a name into an offset from the stack pointer by looking it up in the
 * open scopes and subtracting slots, so the slots must be complete before the first Emit. The maps
 * hold views of and pointers to the tree's nodes, so the tree must outlive the Generator.
 */
#include "modules/framework/ModuleCodeGenerator.h"

#include "app/TreeTextNode.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace
{
// A node whose single child is a leaf. CountSlots does not go into it, so that child gets no slot.
bool IsPair(const TreeTextNode& node)
{
    return node.GetNumChildren() == 1 && node.children[0]->GetNumChildren() == 0;
}

class Generator
{
public:
    explicit Generator(const TreeTextNode& root)
    {
        texts.reserve(100);
        CountSlots(root);
        texts.push_back("\nint main()\n{\n   O stack[1900];\n   " + root.name + "(stack);\n}\n");
        Emit(root);
    }

    std::vector<std::string> texts;

private:
    // Every node's slot in one walk from the root: at each node that is not a name-and-value
    // pair, a child named unlike all its earlier siblings adds one to the count.
    void CountSlots(const TreeTextNode& node)
    {
        if (IsPair(node))
            return;
        std::unordered_set<std::string_view> seen;
        for (const auto& child : node.children)
        {
            // With children a and b, where a holds x and y, the slots are a 1, x 2, y 3 and b 4: a
            // subtree is numbered before the next sibling.
            if (seen.insert(child->name).second)
                ++count;
            slots[child.get()] = count;
            CountSlots(*child);
        }
    }

    int SlotOf(const TreeTextNode* node) const
    {
        const auto found = slots.find(node);
        // Also covers a null node from a failed Lookup. Counted slots start at 1, so 0 can stand
        // for none.
        return found != slots.end() ? found->second : 0;
    }

    // The first child so named of the scopes, innermost first; null when none has one.
    const TreeTextNode* Lookup(const std::string& name) const
    {
        for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope)
        {
            const auto found = scope->firstChildByName.find(name);
            if (found != scope->firstChildByName.end())
                return found->second;
        }
        return nullptr;
    }

    // Texts are kept by index: the list grows while a function is written.
    void Emit(const TreeTextNode& node)
    {
        const size_t index = texts.size();
        texts.push_back("O* " + node.name + "(O* stack) {");
        const int depth = 1;
        const std::string newLine = "\n" + std::string(size_t(2 + 2 * depth), ' ');
        // This reference lasts only until a nested Emit grows scopes, so the names are filled in
        // before the loop that recurses. emplace keeps the first of several equal names.
        Scope& scope = scopes.emplace_back();
        for (const auto& child : node.children)
            scope.firstChildByName.emplace(child->name, child.get());

        if (!node.value.empty())
            texts[index] += newLine + "stack = " + node.value + "(stack);";
        for (const auto& child : node.children)
        {
            const TreeTextNode& x = *child;
            texts[index] += newLine;
            if (x.GetNumChildren() == 0 && x.value.empty())
                texts[index] += "stack[-1] = " + x.name;
            else if (x.GetNumChildren() == 1 && x.value.empty())
                texts[index] += "*stack++ = " + Operand(node, *x.children[0]);
            else
            {
                Emit(x);
                texts[index] += "stack = " + x.name + "(stack);";
            }
        }
        texts[index] += newLine + "return stack;\n}";
        scopes.pop_back();
    }

    std::string Operand(const TreeTextNode& function, const TreeTextNode& y) const
    {
        // Numbers, and names without a slot, are written into the source as they are.
        if (y.kind == TreeTextNode::number)
            return y.name + ";";
        const int a = SlotOf(Lookup(y.name));
        if (a == 0)
            return y.name + ";";
        const int b = SlotOf(Lookup(function.name));
        // The offset is relative to the function's own slot: slot 5 used inside a function of slot
        // 3 becomes stack[2]. A function whose name is not found, as is usual for the root, counts
        // as slot 0.
        return "stack[" + std::to_string(a - b) + "];";
    }

    struct Scope
    {
        std::unordered_map<std::string_view, const TreeTextNode*> firstChildByName;
    };
    // One entry for each function being written, pushed and popped by Emit, so the last is the
    // innermost.
    std::vector<Scope> scopes;
    // Keyed by node address, so nodes with equal names in different places keep separate slots.
    std::unordered_map<const TreeTextNode*, int> slots;
    int count = 0;
};
}

std::vector<std::string> GenerateModuleCode(const TreeTextNode& root)
{
    // texts is a member of a temporary, so the vector is moved out and not copied.
    return Generator(root).texts;
}
