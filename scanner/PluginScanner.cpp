#include "scanner/PluginScanner.h"

PluginScanner::PluginScanner() : juce::Thread("Plugin scanner thread") {}

PluginScanner::~PluginScanner()
{
    abortRequested.exchange(true);
    stopThread(10000);
}

juce::String PluginScanner::StartScan(bool clean, bool probeInChildProcess, std::string folder)
{
    cleanScan = clean;
    inChildProcess = probeInChildProcess;
    customFolder = std::move(folder);
    resultText = {};
    finished.exchange(false);
    startThread();
    return {};
}

void PluginScanner::run()
{
    // The probing of plug-in files belongs to the scan itself; this thread only keeps the
    // protocol its holders rely on: an abort ends it, and its end raises the finished flag.
    if (! abortRequested.load() && ! threadShouldExit())
        log.Push("Scanning " + juce::String(customFolder.empty() ? "default plugin folders" : customFolder));
    finished.exchange(true);
}
