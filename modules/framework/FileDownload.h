#pragma once
// One file fetched from an address into a data sub-folder, on the calling thread, through JUCE's
// HTTP client. The bytes go into a ".part" file beside the target that replaces it only when the
// transfer completed with a 2xx status, so a failed or interrupted transfer never leaves a file
// that looks complete and an existing file stays until then (packs already present are not
// fetched again). A ".zip" file is unpacked where it lands, unless the same pack was unpacked
// there last (PackRecord), and then removed. Downloaded data is stored, never run.

#include "modules/framework/DownloadLimits.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class FileDownload
{
public:
    using LogLine = std::function<void(const juce::String&)>;

    FileDownload(std::string url, std::string folder, bool overwrite, DownloadLimits limits = {});

    // Runs the whole download; log receives the log lines. The result is the message for the
    // user: empty, or "Prevented from downloading: " + url when the address, the folder or the
    // target is refused.
    juce::String Run(const LogLine& log);
    // From any thread: ends a running transfer soon (its partial file is removed, nothing logged).
    void Cancel();

    const std::string& GetUrl() const noexcept { return url; }
    const std::string& GetFolder() const noexcept { return folder; }
    bool GetOverwrite() const noexcept { return overwrite; }

private:
    enum class Transfer { done, noConnection, failedStatus, failed, cancelled };
    Transfer Fetch(const juce::File& part, int& status);
    void Finish(const juce::File& target, const LogLine& log);

    const std::string url, folder;
    const bool overwrite;
    const DownloadLimits limits;
    std::mutex streamLock; // the running stream, for Cancel
    juce::WebInputStream* stream = nullptr;
    std::atomic<bool> cancelled { false };
};
