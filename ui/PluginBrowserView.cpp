/*
 * Builds the whole list once, in the constructor: each section's header and plug-ins are appended
 * to the known-plugin list, and the resulting entries are copied out. The base class then asks for
 * the count and has DrawItem paint single rows from that copy. Nothing here changes the entries
 * afterwards.
 */
#include "ui/PluginBrowserView.h"

#include "app/StrandelInterface.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/PluginCatalogue.h"
#include "render/Texture.h"

namespace
{
    struct BrowserSection { const char* header; int kind; };
    // The order decides under which header a plug-in of two kinds appears. Each header must end in
    // a colon, which IsHeader and DrawItem look for.
    constexpr BrowserSection browserSections[] = { { "TRACKERS:", 8 }, { "MIDI MACHINES:", 2 }, { "SYNTHS:", 0 }, { "AUDIO FX:", 1 } };
}

PluginBrowserView::PluginBrowserView (ModuleAPI& parent, StrandelInterface& itf) : ListView (parent, 1, false)
{
    wide = true;
    for (const BrowserSection& section : browserSections)
    {
        // A header's identifier is its text, so headers never replace one another.
        juce::PluginDescription header;
        header.name = header.fileOrIdentifier = section.header;
        juce::Array<juce::PluginDescription> added { header };
        added.addArray (itf.GetEngine().GetPluginList (section.kind).getTypes());
        AppendPluginsInOrder (list, added);
    }
    entries = list.getTypes();
}

// The empty format name tells a header from a plug-in whose name also ends in a colon.
bool PluginBrowserView::IsHeader (const juce::PluginDescription& entry)
{
    return entry.fileOrIdentifier == entry.name && entry.name.endsWithChar (':') && entry.pluginFormatName.isEmpty();
}

bool PluginBrowserView::DrawItem (Texture* row, int index, int)
{
    if (row == nullptr)
        return true;
    const bool known = index >= 0 && index < entries.size();
    const juce::PluginDescription entry = known ? entries[index] : juce::PluginDescription {};
    const std::string name = known ? (IsHeader (entry) ? entry.name : VoderirEngine::GetPluginDisplayName (entry)).toStdString() : "...";
    const std::string description = known ? entry.descriptiveName.toStdString() : "...";
    // Row textures are reused, so one that already holds this name is left as it is.
    if (row->ContainsText (name.c_str()))
        return true;
    if (! name.empty() && name.back() == ':')
        row->DrawText (name, { 0.0f, 0.0f, 0.33f, 1.0f }, 0.9f, 1, 1);
    else
        row->DrawValueBox2 (name.c_str(), 0.35f, 1, GetCanvas()->GetStyle(), false, false, false, 0.0f);
    row->DrawText (description, { 0.4f, 0.0f, 0.6f, 1.0f }, 0.9f, 3, 1);
    return true;
}
