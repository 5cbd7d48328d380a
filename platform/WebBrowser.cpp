/*
 * Checks a web address or folder and passes it to xdg-open; success means that the opener started,
 * not that anything was shown.
 */
#include "platform/WebBrowser.h"

#include <memory>

namespace
{
bool StartOpener(const juce::String& argument)
{
    // Shared with the waiting thread, which keeps the process object alive after this function
    // returns.
    auto process = std::make_shared<juce::ChildProcess>();
    if (! process->start(juce::StringArray { "xdg-open", argument }, 0))
        return false;
    // Reaped off the caller's thread, so no finished opener lingers as a zombie.
    juce::Thread::launch([process] { process->waitForProcessToFinish(60000); });
    return true;
}
} // namespace

bool IsWebAddress(const std::string& address)
{
    // Refuses spaces as well as control characters; bytes from 0x80 up pass.
    for (unsigned char c : address)
        if (c < 0x21 || c == 0x7f)
            return false;
    const juce::URL url(juce::String::fromUTF8(address.c_str()));
    const auto scheme = url.getScheme().toLowerCase();
    if (scheme != "http" && scheme != "https")
        return false;
    const auto lower = juce::String::fromUTF8(address.c_str()).toLowerCase();
    // The scheme alone is not enough: http:host lacks the slashes and is refused.
    if (! lower.startsWith(scheme + "://"))
        return false;
    return url.getDomain().isNotEmpty();
}

bool OpenWebAddress(const std::string& address)
{
    return IsWebAddress(address) && StartOpener(juce::String::fromUTF8(address.c_str()));
}

namespace
{
std::function<bool(const juce::File&)>& RevealSeam()
{
    static std::function<bool(const juce::File&)> seam;
    return seam;
}
} // namespace

void SetFolderRevealSeam(std::function<bool(const juce::File&)> seam)
{
    RevealSeam() = std::move(seam);
}

bool RevealFolder(const juce::File& folder)
{
    // The seam starts out empty, and setting an empty function brings the real opener back.
    if (RevealSeam())
        return RevealSeam()(folder);
    return folder.isDirectory() && StartOpener(folder.getFullPathName());
}
