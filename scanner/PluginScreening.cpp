// Screening: which plug-in files the machine has, their scan ids, "screening.txt", and which
// entry is probed next.
#include "modules/framework/SafeFileWriter.h"
#include "scanner/PluginScanner.h"
#include "scanner/ScanId.h"
#include "modules/framework/FolderWalk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <filesystem>
#include <set>
#include <unordered_set>

namespace
{
// The search folder itself is depth 0, so a folder 64 levels below it is still read and one at 65
// is not.
constexpr int kMaxFolderDepth = 64;

// Gives the folder's path with links resolved, so two routes to one folder compare equal. Where it
// can't be resolved, the path as spelled stands in; the error_code overload reports that without
// throwing.
std::string RealPath(const juce::File& folder)
{
    std::error_code error;
    const auto real = std::filesystem::canonical(folder.getFullPathName().toStdString(), error);
    return error ? folder.getFullPathName().toStdString() : real.string();
}

void WalkForVST3(const juce::File& folder, int depth, std::set<std::string>& entered, juce::StringArray& found,
                 const std::atomic<bool>* abort)
{
    // The insert comes last, so a folder turned away for depth or an abort isn't recorded as
    // entered. A failed insert means this real folder was already walked, which ends link cycles.
    if (depth > kMaxFolderDepth || (abort != nullptr && abort->load()) || ! entered.insert(RealPath(folder)).second)
        return;
    auto children = folder.findChildFiles(juce::File::findFilesAndDirectories, false);
    // A directory listing has no promised order; sorting keeps the result, and so the probing
    // order, repeatable.
    children.sort();
    for (const auto& child : children)
    {
        // Tested before isDirectory, because a VST3 bundle is itself a folder and must be listed
        // rather than walked.
        if (child.hasFileExtension(".vst3"))
            found.add(child.getFullPathName());
        else if (child.isDirectory())
            WalkForVST3(child, depth + 1, entered, found, abort);
    }
}

bool Aborted(const std::atomic<bool>* abort) { return abort != nullptr && abort->load(); }
} // namespace

bool IsMakerProduct(const juce::String& text) { return IsMakerProduct(text.toStdString()); }

juce::FileSearchPath DefaultPluginSearchPath()
{
    // This system hosts no VST files and has no "Program Files": the VST3 folders alone, the
    // user's own ("~/.vst3") first.
    return juce::VST3PluginFormat().getDefaultLocationsToSearch();
}

// An abort only shortens the list, so a caller has to test the flag itself to tell a partial
// result from a full one.
juce::StringArray FindVST3Identifiers(const juce::FileSearchPath& path, const std::atomic<bool>* abort)
{
    juce::StringArray found;
    for (int i = 0; i < path.getNumPaths(); ++i)
    {
        std::set<std::string> entered; // per folder: a folder listed twice yields its plug-ins twice
        if (path[i].isDirectory()) // a search folder is entered even when its name ends in ".vst3"
            WalkForVST3(path[i], 0, entered, found, abort);
    }
    return found;
}

juce::String ScreenPlugins(juce::StringPairArray& scanList, bool clean, const juce::File& folder,
                           const std::atomic<bool>* abort)
{
    scanList.clear();
    const auto plugins = GetPluginsFolder();
    // Cleaning returns with scanList empty, so RunInProcess then finds no entry and probes
    // nothing.
    if (clean)
    {
        if (plugins.exists() && ! plugins.deleteRecursively(false))
            return "Error: could not delete plugins directory";
        // Asked for again, the folder is made again, empty.
        return GetPluginsFolder().isDirectory() ? "Cleaned all plugins. Please scan now." : "Error creating plugins directory!";
    }
    if (! plugins.isDirectory() && ! plugins.createDirectory().wasOk())
        return "Error creating plugins directory!";
    const auto screeningFile = plugins.getChildFile("screening.txt");
    // Deleting a file that doesn't exist counts as success, so a first scan passes here.
    if (! screeningFile.deleteFile())
        return "Could not create screening file";

    juce::String report;
    juce::FileSearchPath path;
    if (folder == juce::File())
    {
        path = DefaultPluginSearchPath();
        for (int i = 0; i < path.getNumPaths(); ++i)
            report << "Scanning Folders: " << path[i].getFullPathName() << "\n";
    }
    else
    {
        path = juce::FileSearchPath(folder.getFullPathName());
        report << "Scanning Folder: " << folder.getFullPathName() << "\n";
    }
    report << "\n";

    juce::String screening;
    if (! Aborted(abort))
    {
        // JUCE's default formats as built here: VST3 alone.
        report << "Screening Format: VST3\n";
        for (const auto& identifier : FindVST3Identifiers(path, abort))
        {
            // Catches an abort raised during the walk too: the partial list is dropped here, yet
            // the file below is still written with whatever was gathered.
            if (Aborted(abort))
                break;
            if ((identifier.startsWith("AudioUnit:") && identifier.containsIgnoreCase("/aumi"))
                || IsMakerProduct(identifier))
            {
                report << "  Skipping: " << identifier << "\n";
                continue;
            }
            report << "  Screening: " << identifier << "\n";
            const juce::String id = juce::String::fromUTF8(
                MakeScanId("VST3", juce::File(identifier).getFileNameWithoutExtension().toStdString()).c_str());
            // The id is the key, so a second file with the same id replaces the first one's path
            // here, while the screening text keeps both pairs.
            scanList.set(id, identifier);
            screening << id << "\n" << identifier << "\n";
        }
        report << "\n";
    }

    const auto text = screening.toStdString();
    if (ReplaceFileContents(screeningFile.getFullPathName().toStdString(), text.data(), text.size()))
        report << screeningFile.getFullPathName() << "\n";
    else
        report << "Error screening for plugins\n";
    return report;
}

// Reads the folder afresh on each call, so the marker written by the last probe moves the scan on.
// Only a result file's existence counts: with keys A, B, C, an empty A.txt and B in skipped, the
// answer is C. Without skipped, an entry whose marker can't be created would be returned forever.
std::pair<juce::String, juce::String> FindNextUnscannedPlugin(const juce::StringPairArray& scanList,
                                                              const juce::StringArray& skipped)
{
    const auto plugins = GetPluginsFolder();
    // Callers stop on an empty id, so this message ends a scan just as an exhausted list does.
    if (! plugins.isDirectory())
        return { {}, "Error: plugin directory doesnt exist" };
    std::unordered_set<std::string> results;
    for (const auto& entry : WalkFolder(plugins, "*.txt", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileNameWithoutExtension();
        if (! name.startsWithChar('.')) // a leftover temporary file is no result
            results.insert(name.toStdString());
    }
    const auto& keys = scanList.getAllKeys();
    for (int i = 0; i < keys.size(); ++i)
        if (results.count(keys[i].toStdString()) == 0 && ! skipped.contains(keys[i]))
            return { keys[i], scanList.getAllValues()[i] };
    return { {}, {} };
}
