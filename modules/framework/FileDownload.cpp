/*
 * Fetches one file into the user data folder in three steps. Run refuses bad addresses and places,
 * Fetch transfers the bytes into the part file, and Finish handles the file once it has its final
 * name. Cancel may come from another thread; it shares the cancelled flag and, under streamLock,
 * the pointer to the running stream. The flag is never reset, so a cancelled object stays
 * cancelled and a later Run transfers nothing.
 */
#include "modules/framework/FileDownload.h"

#include "modules/framework/DataFiles.h"
#include "modules/framework/DownloadSafety.h"
#include "modules/framework/PackRecord.h"
#include "modules/framework/PackUnpacker.h"

namespace downloads = strandel::downloads;

FileDownload::FileDownload(std::string u, std::string f, bool o, DownloadLimits l)
    : url(std::move(u)), folder(std::move(f)), overwrite(o), limits(l)
{
}

juce::String FileDownload::Run(const LogLine& log)
{
    const juce::String prevented = "Prevented from downloading: " + juce::String::fromUTF8(url.c_str());
    const auto name = downloads::FileNameOf(url);
    if (! downloads::IsAllowedAddress(url) || ! downloads::IsAllowedFolder(folder) || ! downloads::IsAllowedFileName(name))
        return prevented;

    // The text checks come first; the resolved paths are then compared as well, because
    // getChildFile resolves ".." and accepts absolute paths.
    const auto dataFolder = GetUserDataFile();
    const auto destination = dataFolder.getChildFile(juce::String::fromUTF8(folder.c_str()));
    const auto target = destination.getChildFile(juce::String::fromUTF8(name.c_str()));
    if ((destination != dataFolder && ! destination.isAChildOf(dataFolder)) || target.getParentDirectory() != destination
        || ! destination.createDirectory())
        return prevented;
    // An existing file or folder counts as success here: no message and no log line.
    if (! overwrite && target.exists())
        return {};
    if (target.isDirectory())
        return prevented; // a folder in its place stays

    // An existing file stays until the transfer is complete; then the rename replaces it.
    const auto part = target.getSiblingFile(target.getFileName() + ".part");
    int status = 0;
    switch (Fetch(part, status))
    {
        case Transfer::done:
            if (part.replaceFileIn(target))
                Finish(target, log);
            else
                log("Error downloading: " + target.getFullPathName());
            break;
        case Transfer::noConnection:
            log("No internet for downloading: " + juce::String::fromUTF8(name.c_str()));
            break;
        case Transfer::failedStatus:
            log("Error downloading (" + juce::String(status) + "): " + target.getFullPathName());
            break;
        case Transfer::failed: log("Error downloading: " + target.getFullPathName()); break;
        case Transfer::cancelled: break;
    }
    // Fetch has closed its output stream by now, so the file can be removed. After a successful
    // rename there is nothing left to delete.
    part.deleteFile();
    return {};
}

void FileDownload::Cancel()
{
    // The flag is set before the lock is taken, and Fetch tests it under the same lock before
    // publishing its stream. So either Fetch sees the flag or this call finds the stream to
    // cancel.
    cancelled.store(true);
    const std::lock_guard<std::mutex> guard(streamLock);
    if (stream != nullptr)
        stream->cancel();
}

FileDownload::Transfer FileDownload::Fetch(const juce::File& part, int& status)
{
    // Redirects are not followed: the next address would escape the checks above.
    juce::WebInputStream web(juce::URL(juce::String::fromUTF8(url.c_str())), false);
    web.withConnectionTimeout(limits.stallMs).withNumRedirectsToFollow(0);
    {
        const std::lock_guard<std::mutex> guard(streamLock);
        if (cancelled.load())
            return Transfer::cancelled;
        stream = &web;
    }
    // Declared after web and therefore destroyed before it on every return, so Cancel can't reach
    // a stream that is already gone.
    const struct Forget
    {
        FileDownload& d;
        ~Forget()
        {
            const std::lock_guard<std::mutex> guard(d.streamLock);
            d.stream = nullptr;
        }
    } forget { *this };

    const bool connected = web.connect(nullptr);
    // Tested before the status, so that a cancelled connection isn't logged as a missing one.
    if (cancelled.load())
        return Transfer::cancelled;
    status = web.getStatusCode();
    if (! connected || status == 0)
        return Transfer::noConnection;
    if (status < 200 || status > 299)
        return Transfer::failedStatus;
    // An unknown length is -1 and passes; the count in the loop below then enforces the limit.
    if (web.getTotalLength() > limits.maxBytes)
        return Transfer::failed;

    // FileOutputStream appends to an existing file, so leftovers of an earlier run must go first.
    part.deleteFile();
    juce::FileOutputStream out(part);
    if (! out.openedOk())
        return Transfer::failed;
    juce::HeapBlock<char> buffer(65536);
    int64_t received = 0;
    while (! web.isExhausted())
    {
        const int n = web.read(buffer, 65536);
        if (cancelled.load())
            return Transfer::cancelled;
        if (n <= 0)
            break;
        received += n;
        if (received > limits.maxBytes || ! out.write(buffer, size_t(n)))
            return Transfer::failed;
    }
    out.flush();
    // The loop also ends on a read error or a dropped connection. With 1000 bytes announced and
    // 600 received, this comparison makes the transfer fail.
    const auto length = web.getTotalLength();
    if (web.isError() || out.getStatus().failed() || (length >= 0 && received != length))
        return Transfer::failed;
    return Transfer::done;
}

void FileDownload::Finish(const juce::File& target, const LogLine& log)
{
    log("Downloaded: " + target.getFullPathName());
    if (! target.hasFileExtension("zip"))
        return;
    // The same pack again (every start fetches it) would overwrite what the user saved over it.
    if (PackRecord::IsUnpacked(target))
        log("Already unpacked: " + target.getFullPathName());
    else
    {
        juce::StringArray refused;
        if (UnpackPack(target, target.getParentDirectory(), limits.unpack, &refused))
            PackRecord::NoteUnpacked(target);
        else
            log("Error unpacking: " + target.getFullPathName());
        for (const auto& entry : refused)
            log("Refused pack entry (outside its folder): " + entry);
    }
    // Removed even when unpacking failed, so the next Run finds no target and fetches the pack
    // again.
    target.deleteFile();
}
