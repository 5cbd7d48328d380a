#pragma once
// ZIP packs made at test time with JUCE's writer: plain entries by name, optionally a link entry.

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

struct ZipFixture
{
    using Entries = std::vector<std::pair<juce::String, std::string>>;
    explicit ZipFixture(Entries e = {}) : entries(std::move(e)) {}

    std::vector<std::pair<juce::String, std::string>> entries; // stored name, content
    juce::File link;                                           // added as "link" when it exists
    int level = 9;

    juce::MemoryBlock Bytes() const
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, content] : entries)
            builder.addEntry(new juce::MemoryInputStream(content.data(), content.size(), true), level, name,
                             juce::Time::getCurrentTime());
        if (link.isSymbolicLink())
            builder.addFile(link, 0, "link");
        juce::MemoryOutputStream out;
        builder.writeToStream(out, nullptr);
        return out.getMemoryBlock();
    }

    juce::File WriteTo(const juce::File& file) const
    {
        const auto bytes = Bytes();
        file.getParentDirectory().createDirectory();
        file.replaceWithData(bytes.getData(), bytes.getSize());
        return file;
    }
};
