/*
 * Lists the user's resource files by kind on a background thread and works out loop folders from a
 * text file of paths. The thread walks the Lua folder first, then the folder named by each
 * setting, and publishes each kind as soon as its walk ends, so readers may see new lists of some
 * kinds beside old ones of others. DiscoveredResources can be called meanwhile, since the lists
 * are reached under one lock. A time budget decides whether further walks begin, and Stop can cut
 * a walk short.
 */
#include "scanner/DiscoverResources.h"

#include "app/UserDataFolder.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/Paths.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace
{
    // Two listers can run at once (the first selector page's and the resource-folders page's):
    // lists are swapped whole under this lock and handed out as copies.
    std::mutex listLock;
    std::array<juce::Array<juce::File>, (size_t) ResourceKind::count> lists;

    void Publish(ResourceKind kind, juce::Array<juce::File>& found)
    {
        // After the swap found holds the old list, which the caller frees once the lock is
        // released.
        const std::lock_guard<std::mutex> hold(listLock);
        lists[(size_t) kind].swapWith(found);
    }

    void Append(ResourceKind kind, const juce::Array<juce::File>& found)
    {
        const std::lock_guard<std::mutex> hold(listLock);
        lists[(size_t) kind].addArray(found);
    }
}

juce::Array<juce::File> DiscoveredResources(ResourceKind kind)
{
    // The copy is made before the lock is released, so the caller can go through it while a new
    // list is published.
    const std::lock_guard<std::mutex> hold(listLock);
    return lists[(size_t) kind];
}

namespace
{
    // The folders of a rooted path, outermost first, with "." and ".." resolved as text: a hostile
    // line never reaches the platform's path parser (which mishandles some "..." runs).
    juce::StringArray Components(const juce::String& path)
    {
        juce::StringArray parts;
        parts.addTokens(path, "/", "");
        juce::StringArray kept;
        for (const auto& p : parts)
        {
            // A leading, doubled or trailing slash gives an empty token: "/a//b/../c" ends as "a",
            // "c".
            if (p.isEmpty() || p == ".")
                continue;
            if (p == "..")
            {
                // At the root ".." has nothing to remove and is dropped, so "/../a" gives "a".
                if (! kept.isEmpty())
                    kept.remove(kept.size() - 1);
                continue;
            }
            kept.add(p);
        }
        return kept;
    }

    juce::String Joined(const juce::StringArray& parts, int count)
    {
        juce::String path;
        for (int i = 0; i < count; ++i)
            path << "/" << parts[i];
        return path.isEmpty() ? juce::String("/") : path;
    }
}

// Works in two passes: the first gathers the parent folder of each listed path, the second drops a
// folder whose immediate parent was gathered too. Paths "/a/x.wav" and "/a/b/y.wav" give "/a" and
// "/a/b", of which "/a" stays. With "/a/x.wav" and "/a/b/c/z.wav" both "/a" and "/a/b/c" stay, as
// "/a/b" is not in the list. Results are added to what the set already holds.
void ReadLoopFoldersFromText(const juce::String& text, std::set<juce::String>& folders)
{
    juce::StringArray lines;
    // Pairs are replaced first, so "\r\n" counts as one line break and not two.
    lines.addTokens(text.replace("\r\n", "\n").replaceCharacter('\r', '\n'), "\n", "");
    juce::StringArray parents;
    for (const auto& line : lines)
    {
        // Only rooted paths name a folder of this machine; anything else lists nothing.
        if (! strandel::paths::IsLocalAbsolutePath(line.toStdString()))
            continue;
        const juce::StringArray parts = Components(line);
        const juce::String parent = Joined(parts, std::max(0, parts.size() - 1));
        if (! parents.contains(parent, true))
            parents.add(parent);
    }
    for (const auto& folder : parents)
    {
        const juce::StringArray parts = Components(folder);
        const juce::String above = Joined(parts, std::max(0, parts.size() - 1));
        // The root is its own parent here; without the first test it would always rule itself out.
        if (above == folder || ! parents.contains(above, true))
            folders.insert(folder);
    }
}

void ReadLoopFolders(std::set<juce::String>& folders)
{
    // The data folder itself may be created; its "Plugins" sub-folder and the file are not.
    const juce::File file = juce::File(juce::String::fromUTF8(GetUserDataFolder().c_str()))
                                .getChildFile("Plugins")
                                .getChildFile("loops.txt");
    if (file.existsAsFile())
        ReadLoopFoldersFromText(file.loadFileAsString(), folders);
}

DiscoverResourcesThread::DiscoverResourcesThread(ModuleAPI* api) : juce::Thread("scanforresources"), moduleApi(api) {}

DiscoverResourcesThread::~DiscoverResourcesThread() { Stop(); }

// Null by default. When an event is set, run waits on it without a time limit and a stop request
// does not wake it, so the event must be signalled before Stop can return.
std::atomic<juce::WaitableEvent*>& DiscoverResourcesThread::StartGate() noexcept
{
    static std::atomic<juce::WaitableEvent*> gate { nullptr };
    return gate;
}

void DiscoverResourcesThread::Start(ModuleAPI& api, int64_t startTimeMs)
{
    // The old run must have ended before the members it reads are changed below.
    Stop();
    moduleApi = &api;
    busy = false;
    abandon = false;
    startTime = startTimeMs;
    startThread();
}

void DiscoverResourcesThread::Stop()
{
    // This alone keeps further budgeted walks from starting; a walk already under way goes on and
    // gets stopWaitMs to finish.
    signalThreadShouldExit();
    if (! waitForThreadToExit(stopWaitMs))
    {
        // Not killed: a forced end could leave the list lock held. The walk drops out instead.
        abandon = true;
        waitForThreadToExit(-1);
    }
}

bool DiscoverResourcesThread::BudgetHolds() const
{
    // Asked between walks, not within one, so a long walk may overrun the budget. Time counts from
    // the value given to Start.
    return juce::Time::currentTimeMillis() - startTime <= budgetMs && ! threadShouldExit();
}

bool DiscoverResourcesThread::Walk(const juce::File& folder, const juce::String& pattern, juce::Array<juce::File>& out)
{
    // A missing folder counts as a finished walk with no files, so the caller publishes an empty
    // list; false means abandoned, and the partial result is dropped.
    if (! folder.isDirectory())
        return true;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, pattern, juce::File::findFiles,
                                                           juce::File::FollowSymlinks::noCycles))
    {
        if (abandon.load())
            return false;
        out.add(entry.getFile());
    }
    return true;
}

void DiscoverResourcesThread::ListKind(ResourceKind kind, const char* setting, const char* first, const char* second)
{
    // Sample banks are listed even when the budget is spent.
    if (kind != ResourceKind::sampleBanks && ! BudgetHolds())
        return;
    const std::string path = moduleApi != nullptr ? moduleApi->GetSetting(setting) : std::string();
    // An unset path leaves the previous list standing, whereas a path that is not local and
    // absolute replaces it with an empty one.
    if (path.empty())
        return;
    const juce::File folder = strandel::paths::IsLocalAbsolutePath(path) ? juce::File(juce::String::fromUTF8(path.c_str()))
                                                                          : juce::File();
    juce::Array<juce::File> found;
    if (folder != juce::File() && ! Walk(folder, first, found))
        return;
    // Published before the second pattern is walked, so the first files can be seen early and
    // remain if the second walk is skipped or abandoned.
    Publish(kind, found);
    if (second == nullptr || ! BudgetHolds())
        return;
    juce::Array<juce::File> more;
    if (folder != juce::File() && Walk(folder, second, more))
        Append(kind, more);
}

void DiscoverResourcesThread::run()
{
    busy.exchange(true);
    if (juce::WaitableEvent* gate = StartGate().load())
        gate->wait(-1);
    {
        const juce::File lua(juce::String::fromUTF8(GetUserDataFolder("Lua").c_str()));
        juce::Array<juce::File> found;
        if (Walk(lua, "*.lua", found))
            Publish(ResourceKind::luaScripts, found);
    }
    // The order matters: when the budget runs out, the later kinds keep their earlier lists.
    ListKind(ResourceKind::sampleBanks, "samplebanks", "*.sfz", nullptr);
    ListKind(ResourceKind::cabinets, "cabinets", "*.wav", nullptr);
    ListKind(ResourceKind::reverbs, "reverbs", "*.wav", nullptr);
    ListKind(ResourceKind::backingTracks, "backingtracks", "*.mp3", "*.wav");
    ListKind(ResourceKind::tunings, "tunings", "*.scl", "*.kbm");
    busy.exchange(false);
}
