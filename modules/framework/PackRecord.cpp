/*
 * Hashes the whole pack file with SHA-256 and looks up or stores the hash beside the pack's name
 * in a text file next to it. Both calls read the pack itself, so they need it still on disk.
 */
#include "modules/framework/PackRecord.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
juce::File RecordOf(const juce::File& pack) { return pack.getSiblingFile(PackRecord::kFileName); }

juce::String ContentOf(const juce::File& pack)
{
    juce::FileInputStream in(pack);
    // An empty text means the pack could not be opened; an empty file still has a hash.
    return in.openedOk() ? juce::SHA256(in).toHexString() : juce::String();
}

// The record's lines: "name<TAB>content".
juce::StringArray Lines(const juce::File& record)
{
    juce::StringArray lines;
    record.readLines(lines);
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

bool PackRecord::IsUnpacked(const juce::File& pack)
{
    const auto content = ContentOf(pack);
    return content.isNotEmpty() && Lines(RecordOf(pack)).contains(pack.getFileName() + "\t" + content);
}

bool PackRecord::NoteUnpacked(const juce::File& pack)
{
    const auto content = ContentOf(pack);
    if (content.isEmpty())
        return false;
    juce::StringArray kept;
    // Keeps one line per name, so an older content of the same pack no longer counts as unpacked.
    for (const auto& line : Lines(RecordOf(pack)))
        if (line.upToFirstOccurrenceOf("\t", false, false) != pack.getFileName())
            kept.add(line);
    kept.add(pack.getFileName() + "\t" + content);
    return RecordOf(pack).replaceWithText(kept.joinIntoString("\n") + "\n");
}
