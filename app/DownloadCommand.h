#pragma once
// A download queued on queue A: the file is fetched on the command's own "downloadfile" thread;
// the timer polls it like any thread command. Destroying the command ends a running transfer
// first, so no worker outlives the interface.

#include "app/InterfaceCommand.h"
#include "modules/framework/FileDownload.h"

class StrandelInterface::DownloadCommand : public ThreadCommand
{
public:
    DownloadCommand(std::string url, std::string folder, bool overwrite, DownloadLimits limits = {});
    ~DownloadCommand() override;
    juce::String Invoke() override;

    const FileDownload& GetDownload() const noexcept { return download; }

private:
    FileDownload download;
};
