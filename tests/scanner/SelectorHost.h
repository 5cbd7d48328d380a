/*
 * Stands in for the application around a selector page and gives a test real files to list. A test
 * fills the public maps of the host, runs a lister to its end with RunLister, then reads the
 * result through Names or by opening a page on the same host. Choices made on the page end up in
 * loads, in call order. The discovered lists are shared by the process, so they outlast the lister
 * that made them.
 */
#pragma once
// A page host for the selector pages: it answers plug-in lists, folder settings and importable
// extensions as a test sets them and records every slot load; HOME is a scratch folder.

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "scanner/DiscoverResources.h"
#include "ui/PageFrames.h"

#include <map>

class SelectorHostAPI : public CanvasHostAPI
{
public:
    struct Load
    {
        RackLayoutNode* node;
        int check;
        std::string name;
    };

    // Looks before indexing, so asking for an unset key gives an empty string and adds no entry.
    std::string GetSetting (std::string key) override { return settings.count (key) ? settings[key] : std::string(); }
    std::vector<PluginListEntry> GetPluginList (int list) override { return lists[list]; }
    void LoadPlugin (RackLayoutNode* node, int check, const std::string& name) override { loads.push_back ({ node, check, name }); }
    bool CanImport (const std::string& name) override
    {
        const auto dot = name.rfind ('.');
        // "a.b.wav" gives "wav"; a name without a dot is compared whole, so a bare "wav" matches
        // too.
        const std::string ext = dot == std::string::npos ? name : name.substr (dot + 1);
        for (const auto& e : imports)
            if (e == ext)
                return true;
        return false;
    }

    std::map<std::string, std::string> settings;
    std::map<int, std::vector<PluginListEntry>> lists;
    std::vector<std::string> imports { "wav" };
    std::vector<Load> loads;
};

struct Scratch
{
    // Picks a name not yet taken, so two Scratch objects alive together do not share a folder.
    juce::File root = TemporaryHomeEnvironment::Home().getChildFile ("scratch").getNonexistentChildFile ("case", "");
    Scratch() { root.createDirectory(); }
    ~Scratch() { root.deleteRecursively(); }
    juce::File Write (const juce::String& relative, const juce::String& text = "x") const
    {
        const juce::File f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }
    std::string Path (const juce::String& relative = {}) const
    {
        return (relative.isEmpty() ? root : root.getChildFile (relative)).getFullPathName().toStdString();
    }
};

// Runs one lister to its end with the host's settings.
inline bool RunLister (SelectorHostAPI& host, int64_t startTime = juce::Time::currentTimeMillis())
{
    DiscoverResourcesThread lister;
    lister.Start (host, startTime);
    // False means the lister was still running after 60 seconds.
    return lister.waitForThreadToExit (60000);
}

inline juce::StringArray Names (ResourceKind kind)
{
    juce::StringArray names;
    for (const auto& f : DiscoveredResources (kind))
        names.add (f.getFileName());
    return names;
}
