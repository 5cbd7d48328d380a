#pragma once
// Unpacks a downloaded ZIP pack entry by entry into a folder. Entries that would land outside the
// folder (absolute, "..", through a link) are refused, link entries are skipped, and the work
// stops at a number of entries or of bytes written, so a hostile pack cannot fill the disk or
// write anywhere else. Existing files are replaced.

#include "modules/framework/DownloadLimits.h"

#include <juce_core/juce_core.h>

// True when every entry was unpacked (links skipped); false when the pack could not be read
// whole, an entry was refused or could not be written, or a limit was reached.
// The names of refused entries are added to refused when it is given.
bool UnpackPack(juce::InputStream* zipData, const juce::File& folder, const UnpackLimits& limits = {},
                juce::StringArray* refused = nullptr);
bool UnpackPack(const juce::File& zipFile, const juce::File& folder, const UnpackLimits& limits = {},
                juce::StringArray* refused = nullptr);
