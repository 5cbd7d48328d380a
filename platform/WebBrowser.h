#pragma once
// Opening addresses and folders in the desktop's own programs. The text never reaches a shell:
// the opener is started with an argument list, and only what is checked here is handed on.

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

// True for an http or https address with a host and no control characters.
bool IsWebAddress(const std::string& address);
// Opens a web address in the default browser; false (nothing started) for anything else.
bool OpenWebAddress(const std::string& address);
// Shows an existing folder in the file browser; false (nothing started) when it is none.
bool RevealFolder(const juce::File& folder);
// Tests see which folder would be shown: a set seam takes the place of the file browser.
void SetFolderRevealSeam(std::function<bool(const juce::File&)> seam);
