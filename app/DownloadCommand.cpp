/*
 * Runs a file transfer as a queued thread command: QueueDownload copies the current limits into a
 * new command, and Invoke starts the transfer as that command's job, with its progress lines going
 * to the interface's log.
 */
#include "app/DownloadCommand.h"

StrandelInterface::DownloadCommand::DownloadCommand(std::string url, std::string folder, bool overwrite,
                                                    DownloadLimits limits)
    : ThreadCommand("downloadfile", true), download(std::move(url), std::move(folder), overwrite, limits)
{
}

StrandelInterface::DownloadCommand::~DownloadCommand()
{
    // Cancel has to come first, because StopJob waits until the job returns.
    download.Cancel();
    StopJob(); // the job uses download, which ends before the base would join
}

juce::String StrandelInterface::DownloadCommand::Invoke()
{
    StartJob([this] { return download.Run([this](const juce::String& line) { itf->Log(line); }); });
    return {};
}

void StrandelInterface::QueueDownload(const std::string& url, const std::string& folder, bool overwrite)
{
    DownloadLimits limits;
    {
        // The guard's scope ends before PushCommand, so stateLock is not held while the command is
        // queued.
        const std::lock_guard<std::mutex> guard(stateLock);
        limits = downloadLimits;
    }
    PushCommand(Queue::A, new DownloadCommand(url, folder, overwrite, limits));
}

void StrandelInterface::SetDownloadLimits(const DownloadLimits& limits)
{
    const std::lock_guard<std::mutex> guard(stateLock);
    downloadLimits = limits;
}
