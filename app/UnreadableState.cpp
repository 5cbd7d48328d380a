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
    if (written)
        message += " Its bytes are kept in " + file.getFullPathName().toStdString() + ".";
    itf.Log(strandel::TextFromBytes(message));
    return message;
}
