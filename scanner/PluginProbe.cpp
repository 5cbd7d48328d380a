// Probing one plug-in file: the crash marker first, then the description over it.
#include "modules/framework/SafeFileWriter.h"
#include "scanner/PluginScanner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <future>
#include <stdexcept>

namespace
{
constexpr int kMarkerMaxChars = 4;
constexpr int kWaitStepMs = 50;

bool WriteWhole(const juce::File& file, const juce::String& text)
{
    const auto bytes = text.toStdString();
    return ReplaceFileContents(file.getFullPathName().toStdString(), bytes.data(), bytes.size());
}

// abandoned: the probe was handed to the message thread and the caller stopped waiting for it.
juce::OwnedArray<juce::PluginDescription> ProbeTypes(const juce::String& scanId, const juce::String& path, bool& abandoned)
{
    abandoned = false;
    juce::OwnedArray<juce::PluginDescription> types;
    try
    {
        if (scanId.startsWithIgnoreCase("VST3_"))
        {
            auto description = std::make_shared<juce::PluginDescription>();
            auto found = std::make_shared<bool>(false);
            const auto probe = [description, found, path] { *found = FindVST3TypesForFile(path, *description); };
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                probe();
            else
                abandoned = ! waitForExecutionOnMainThread(probe);
            if (*found && description->fileOrIdentifier.isNotEmpty())
                types.add(new juce::PluginDescription(*description));
        }
        else if (scanId.startsWithIgnoreCase("VST_"))
        {
            // JUCE's VST format is not built here (VST3 only): nothing to list.
        }
        // "AudioUnit_": nothing is probed.
    }
    catch (const std::exception&)
    {
        types.clear();
    }
    return types;
}
} // namespace

bool FindVST3TypesForFile(const juce::String& path, juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, path);
    if (types.isEmpty())
        return false;
    description = *types[0];
    return true;
}

bool waitForExecutionOnMainThread(std::function<void()> callable)
{
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    juce::MessageManager::callAsync([callable = std::move(callable), done] {
        callable();
        done->set_value();
    });
    auto* thread = juce::Thread::getCurrentThread();
    while (future.wait_for(std::chrono::milliseconds(kWaitStepMs)) != std::future_status::ready)
        if (thread != nullptr && thread->threadShouldExit())
            return false;
    return true;
}

PluginScanner::Probe PluginScanner::ScanNextFileImmedaite(const juce::String& scanId, const juce::String& path)
{
    const auto result = GetPluginsFolder().getChildFile(scanId + ".txt");
    bool marked = false;
    if (! IsMakerProduct(path))
    {
        if (result.existsAsFile())
            LogLine((result.loadFileAsString().length() > kMarkerMaxChars ? "Already verified: " : "Already failed: ")
                    + scanId);
        else if (result.exists() || ! result.create().wasOk())
        {
            // No marker, no probe: a crash here would be retried by every run.
            LogLine("Error: could not create " + result.getFullPathName());
            notCreated.addIfNotAlreadyThere(scanId);
            return Probe::notCreated;
        }
        else
            marked = true;
    }

    bool abandoned = false;
    const auto types = ProbeTypes(scanId, path, abandoned);
    if (abandoned)
    {
        // The scan is stopping and no longer waits for the probe: the file stays unprobed, not failed.
        if (marked)
            result.deleteFile();
        return Probe::failed;
    }
    if (types.isEmpty())
    {
        LogLine("... Error: " + path + " could not be opened. Are you sure it's correctly installed?");
        return Probe::failed;
    }
    for (const auto* type : types)
    {
        LogLine("Found: " + type->name);
        if (const auto xml = type->createXml())
        {
            const auto text = xml->toString();
            if (text.isNotEmpty())
                WriteWhole(result, text);
        }
    }
    return Probe::described;
}
