#pragma once
// One node of the brace-and-colon tree text. Plain C++ (no JUCE) so that the sanitizer build can
// compile the reader alone.
//
// A node owns its children: releasing the root releases the whole tree.

#include <memory>
#include <string>
#include <vector>

struct TreeTextNode
{
    // What a node is.
    static constexpr char named = 's';      // name, "name ,", "name : value", "name : Type { }"
    static constexpr char query = '?';      // "name ? { }"
    static constexpr char text = 'i';       // a word or quoted text not starting with a digit
    static constexpr char number = '#';     // a word starting with a digit
    static constexpr char list = 'a';       // "[ v, v ]"
    static constexpr char sum = '+';        // "v + v"
    static constexpr char call = 'c';       // "word (v, v)"
    static constexpr char container = 'b';  // filled by the patch reader with one block's children

    char kind = named;
    std::string name;
    std::vector<std::unique_ptr<TreeTextNode>> children;
    std::string value;            // the type word of a typed block
    char arguments[3] = {};       // "name (a, b)": the first characters of a and b

    TreeTextNode() = default;
    explicit TreeTextNode (char nodeKind, std::string nodeName = {});

    int GetNumChildren() const { return static_cast<int> (children.size()); }
    TreeTextNode* GetChild (int index) const;
    TreeTextNode& AddChild (std::unique_ptr<TreeTextNode> child);

    // Names match exactly: same bytes, same length.
    TreeTextNode* FindChild (const std::string& key) const;
    // The single value of the child named key, as GetText (strip); empty when there is none.
    std::string GetChildValue (const std::string& key, bool strip) const;
    // The name; with strip, a quoted name without its quotes.
    std::string GetText (bool strip) const;
    // The number under the child named key; the default when it is missing, not a number node
    // or out of range.
    int GetInt (const std::string& key, int defaultValue) const;
    double GetDouble (const std::string& key, double defaultValue) const;
    // The name read as a float; 0 when it does not start with a number or is out of range.
    float AsFloat() const;

private:
    const TreeTextNode* FindNumberValue (const std::string& key) const;
};

// Removes the surrounding double quotes of a text of at least two characters; false (and the text
// unchanged) when it is not quoted.
bool StripQuotesInPlace (std::string& text);
