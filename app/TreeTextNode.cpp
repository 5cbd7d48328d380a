#include "app/TreeTextNode.h"

#include <charconv>
#include <system_error>

namespace
{
    bool IsQuoted (const std::string& text)
    {
        return text.size() >= 2 && text.front() == '"' && text.back() == '"';
    }

    // Locale-independent standard conversions; a failed or out-of-range conversion gives false.
    template <typename T>
    bool ConvertLeadingNumber (const std::string& text, T& result)
    {
        const char* begin = text.data();
        const auto converted = std::from_chars (begin, begin + text.size(), result);
        return converted.ec == std::errc() && converted.ptr != begin;
    }
}

TreeTextNode::TreeTextNode (char nodeKind, std::string nodeName)
    : kind (nodeKind), name (std::move (nodeName))
{
}

TreeTextNode* TreeTextNode::GetChild (int index) const
{
    if (index < 0 || index >= GetNumChildren())
        return nullptr;
    return children[static_cast<size_t> (index)].get();
}

TreeTextNode& TreeTextNode::AddChild (std::unique_ptr<TreeTextNode> child)
{
    children.push_back (std::move (child));
    return *children.back();
}

TreeTextNode* TreeTextNode::FindChild (const std::string& key) const
{
    for (const auto& child : children)
        if (child->name == key)
            return child.get();
    return nullptr;
}

std::string TreeTextNode::GetChildValue (const std::string& key, bool strip) const
{
    if (key.empty())
        return {};
    for (const auto& child : children)
        if (child->name == key && child->children.size() == 1)
            return child->children.front()->GetText (strip);
    return {};
}

std::string TreeTextNode::GetText (bool strip) const
{
    if (strip && IsQuoted (name))
        return name.substr (1, name.size() - 2);
    return name;
}

const TreeTextNode* TreeTextNode::FindNumberValue (const std::string& key) const
{
    for (const auto& child : children)
        if (child->name == key && child->children.size() == 1 && child->children.front()->kind == number)
            return child->children.front().get();
    return nullptr;
}

int TreeTextNode::GetInt (const std::string& key, int defaultValue) const
{
    // Out-of-range numbers in a file give the default instead of an exception the caller would
    // have to expect from every read.
    int result = 0;
    if (const auto* valueNode = FindNumberValue (key))
        if (ConvertLeadingNumber (valueNode->name, result))
            return result;
    return defaultValue;
}

double TreeTextNode::GetDouble (const std::string& key, double defaultValue) const
{
    double result = 0.0;
    if (const auto* valueNode = FindNumberValue (key))
        if (ConvertLeadingNumber (valueNode->name, result))
            return result;
    return defaultValue;
}

float TreeTextNode::AsFloat() const
{
    float result = 0.0f;
    return ConvertLeadingNumber (name, result) ? result : 0.0f;
}

bool StripQuotesInPlace (std::string& text)
{
    if (! IsQuoted (text))
        return false;
    text = text.substr (1, text.size() - 2);
    return true;
}
