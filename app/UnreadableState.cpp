#include "app/UnreadableState.h"

#include "app/StrandelInterface.h"
#include "platform/SafeText.h"

std::string UnreadableStateReason(bool archiveOpened, const std::string& loadError)
{
    if (!archiveOpened)
        return "the archive is damaged";
    if (loadError == "Wrong patch format")
        return "it holds no patch";
    if (loadError == "Error reading patch")
        return "its patch cannot be read";
    // A remembered state that names a patch file.
    if (loadError.rfind("Could not find patch", 0) == 0)
        return "the patch it names is missing";
    if (loadError.rfind("Unknown format", 0) == 0)
        return "the patch it names is damaged";
    return "its patch does not parse";
}

std::string KeepUnreadableState(StrandelInterface& itf, const void* bytes, size_t size, const std::string& reason)
{
    itf.GetHostState().KeepUnreadable(juce::MemoryBlock(bytes, size));
    // The name is the program's own; a folder that cannot be written gives the message alone.
    const juce::File folder = itf.GetPatchesFolder().getChildFile("Recovered");
    const juce::File file = folder.getChildFile(juce::Time::getCurrentTime().formatted("%Y-%m-%d %H-%M-%S") + ".state")
                                .getNonexistentSibling(false);
    const bool written = folder.createDirectory().wasOk() && file.replaceWithData(bytes, size);
    std::string message = "The saved rack could not be read: " + reason + ".";
    // The top panel's one line; the warning adds where the bytes went.
    itf.currentPatch.notice.Set(message);
    if (written)
        message += " Its bytes are kept in " + file.getFullPathName().toStdString() + ".";
    itf.Log(strandel::TextFromBytes(message));
    return message;
}

void StrandelInterface::RackChanged()
{
    hostState.RackChanged();
    currentPatch.notice.Clear();
}
