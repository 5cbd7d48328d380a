// The interface's side of plug-in scans: start, clean and reload, and the metadata records.
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "modules/framework/PluginCatalogue.h"
#include "scanner/PluginScanner.h"

namespace
{
juce::File MetadataFolder() { return juce::File(juce::String::fromUTF8(GetUserDataFolder("PluginsMetaData").c_str())); }
} // namespace

void StrandelInterface::ScanForPlugins(bool clean, bool scan, const std::string& folder)
{
    std::shared_ptr<PluginScanner> started;
    {
        // Checked and taken at once: module-API callers and the commands may ask together.
        const std::lock_guard<std::mutex> guard(stateLock);
        if (scanner != nullptr)
            return;
        if (scan)
            scanner = started = std::make_shared<PluginScanner>();
    }
    Log("Scan for plugins");
    if (started != nullptr)
    {
        if (GetScanChildProgram() == juce::File())
            Log("Plugins are scanned from the standalone program");
        started->StartScan(clean, true, folder); // the timer reloads the lists when it has finished
        return;
    }
    if (clean)
        GetPluginsFolder().deleteRecursively();
    ReloadPluginMetadata();
}

void StrandelInterface::ReloadPluginMetadata()
{
    BuildPluginList(api, *ownedEngine);
    metadata.Load(MetadataFolder());
    instrumentCount.store(ownedEngine->GetPluginList(0).getNumTypes());
    // What the selector pages have to show: a host's log tells a missing plug-in from empty lists.
    Log("Plugin lists read: " + juce::String(instrumentCount.load()) + " instruments, "
        + juce::String(ownedEngine->GetPluginList(1).getNumTypes()) + " effects, "
        + juce::String(ownedEngine->GetPluginList(2).getNumTypes()) + " MIDI machines");
}

void StrandelInterface::SavePluginMetadata(const juce::String& name, int fallback)
{
    metadata.Save(MetadataFolder(), name, fallback);
}

void StrandelInterface::SetPluginMark(const juce::String& name, bool on, int fallback)
{
    metadata.SetMark(name, on);
    SavePluginMetadata(name, fallback);
}

void StrandelInterface::SetPluginValue(const juce::String& name, int value, int fallback)
{
    metadata.SetValue(name, value);
    SavePluginMetadata(name, fallback);
}

void StrandelInterface::SetPluginFlag(const juce::String& name, bool value, int fallback)
{
    metadata.SetFlag(name, value);
    SavePluginMetadata(name, fallback);
}
