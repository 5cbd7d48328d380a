// A seeded sweep of hostile loop-folder texts: random bytes, bit flips and cuts of real lists,
// non-UTF-8 names, quotes, deep nesting and very long lines. Every text gives folders or nothing,
// each folder rooted and holding no line break.
#include "scanner/DiscoverResources.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    void Check (const std::string& bytes)
    {
        std::set<juce::String> folders;
        // As the file is read: UTF-8 when valid, else Windows-1252.
        ReadLoopFoldersFromText (juce::String::createStringFromData (bytes.data(), (int) bytes.size()), folders);
        for (const auto& f : folders)
        {
            ASSERT_TRUE (f.startsWithChar ('/')) << f;
            ASSERT_FALSE (f.containsAnyOf ("\r\n")) << f;
        }
    }
}

TEST (LoopFoldersFuzz, HostileTextsGiveRootedFoldersOrNothing)
{
    std::vector<std::string> seeds {
        "/m/Loops/Rock/a.wav\n/m/Loops/Rock/b.wav\r\n/m/Loops/c.wav",
        "\"/m/quoted folder\"/a.wav\n/m/\xff\xfe\x80/b.wav\r\r\n\n",
        "/../../etc/passwd\n/./a/../b/c.wav\n//double//slash.wav\n/",
        std::string (200000, '/') + "a.wav",
        std::string (5000, '\n'),
    };
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "/d" + std::to_string (i % 10);
    seeds.push_back (deep + "/x.wav\n" + deep.substr (0, deep.size() / 2) + "/y.wav");
    for (const auto& s : seeds)
        Check (s);

    std::mt19937 random (59);
    for (int round = 0; round < 3000; ++round)
    {
        std::string text = seeds[(size_t) round % 3];
        const int edits = 1 + (int) (random() % 8);
        for (int e = 0; e < edits && ! text.empty(); ++e)
        {
            const size_t at = random() % text.size();
            switch (random() % 3)
            {
                case 0: text[at] = (char) (text[at] ^ (1 << (random() % 8))); break;
                case 1: text.resize (at); break;
                default: text.insert (at, 1, (char) (random() % 256)); break;
            }
        }
        Check (text);
    }
    for (int round = 0; round < 300; ++round)
    {
        std::string bytes ((size_t) (random() % 600), '\0');
        for (auto& b : bytes)
            b = (char) (random() % 256);
        Check (bytes);
    }
}
