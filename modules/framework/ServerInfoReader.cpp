/*
 * Parses the text into a tree, picks the top-level sections that fit the product and version, and
 * gathers their two lists. Input that is empty or does not parse gives an empty ServerInfo.
 */
#include "modules/framework/ServerInfoReader.h"

#include "app/TreeTextReader.h"

namespace
{
void AppendTexts(const TreeTextNode& list, std::vector<std::string>& out)
{
    for (const auto& child : list.children)
        if (child != nullptr)
            out.push_back(child->GetText(true));
}
} // namespace

ServerInfo ReadServerInfo(const char* text, size_t length, const std::string& product, const std::string& version)
{
    ServerInfo info;
    if (text == nullptr || length == 0)
        return info;
    const auto root = TreeTextReader::ParseText(text, length);
    if (root == nullptr)
        return info;
    for (const auto& section : root->children)
    {
        if (section == nullptr || section->GetText(true) != product)
            continue;
        const auto wanted = section->GetChildValue("version", true);
        // The prefix is compared as text, not as numbers: "2.1" admits "2.1.4" and also "2.10",
        // but not "2".
        if (! wanted.empty() && version.compare(0, wanted.size(), wanted) != 0)
            continue;
        // The search does not stop at the first match, so several fitting sections add up in file
        // order.
        for (const auto& entry : section->children)
        {
            if (entry == nullptr)
                continue;
            if (entry->name == "startup")
                AppendTexts(*entry, info.startup);
            else if (entry->name == "patches")
                AppendTexts(*entry, info.packs);
        }
    }
    return info;
}
