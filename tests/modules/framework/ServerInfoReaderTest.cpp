/*
 * Feeds small nested texts to ReadServerInfo and checks which startup lines and pack addresses
 * come back. Section and twoPacks build the texts, and Read supplies the product name and a
 * program version of 3.0.50 unless a test gives another.
 */
#include "modules/framework/ServerInfoReader.h"

#include <gtest/gtest.h>

namespace
{
ServerInfo Read(const std::string& text, const std::string& version = "3.0.50")
{
    return ReadServerInfo(text.data(), text.size(), "Strandel 3", version);
}

std::string Section(const std::string& name, const std::string& body)
{
    return "   \"" + name + "\" :\n   {\n" + body + "   }\n";
}

const std::string twoPacks = "      patches :\n      {\n      \"https://h/a.zip\"\n      \"https://h/b.patch\"\n   }\n";
} // namespace

TEST(ServerInfoReader, VersionPrefixDecidesWhetherASectionApplies)
{
    // A section's version has to be a prefix of the program's: "3.0" and "3.0.50" match 3.0.50,
    // while "3.1" and "3.0.51" do not. An empty or absent version applies to any program version.
    const struct { const char* version; size_t packs; } cases[] = {
        { "version : \"3.0\"\n", 2 }, { "version : \"3.0.50\"\n", 2 }, { "version : \"3.1\"\n", 0 },
        { "version : \"3.0.51\"\n", 0 }, { "version : \"\"\n", 2 }, { "", 2 },
    };
    for (const auto& c : cases)
    {
        const auto info = Read("serverinfo :\n{\n" + Section("Strandel 3", std::string("   ") + c.version + twoPacks) + "}\n");
        EXPECT_EQ(info.packs.size(), c.packs) << c.version;
    }
    const auto info = Read("serverinfo :\n{\n" + Section("Strandel 3", twoPacks) + "}\n");
    EXPECT_EQ(info.packs, (std::vector<std::string> { "https://h/a.zip", "https://h/b.patch" }));
}

TEST(ServerInfoReader, OnlyTheProductsOwnSectionsCountInOrder)
{
    // Names match by exact case, so "strandel 3" is passed over like the other product. The two
    // matching sections add up in text order, the unquoted word counts like a quoted one, and the
    // unknown colour key is skipped.
    const auto text = "serverinfo :\n{\n" + Section("strandel 3", twoPacks) + Section("Corvane", twoPacks)
                      + Section("Strandel 3", "      startup :\n      {\n      \"first\"\n      second\n   }\n   colour : red\n"
                                              "      patches :\n      {\n      \"https://h/c.zip\"\n   }\n")
                      + Section("Strandel 3", "      startup :\n      {\n      \"third\"\n   }\n") + "}\n";
    const auto info = Read(text);
    EXPECT_EQ(info.startup, (std::vector<std::string> { "first", "second", "third" }));
    EXPECT_EQ(info.packs, (std::vector<std::string> { "https://h/c.zip" }));
}

TEST(ServerInfoReader, ForeignOrBrokenTextsGiveNothing)
{
    // The 5000 braces try very deep nesting, and the explicit length of 3 keeps the zero bytes in
    // the string.
    for (const std::string& text : { std::string(), std::string("{{{{"), std::string("\"Strandel 3\" : Patch"),
                                    std::string(5000, '{'), std::string("\0\0\xff", 3),
                                    "serverinfo :\n{\n" + Section("Strandel 3", "      patches :\n      {\n") })
    {
        const auto info = Read(text);
        EXPECT_TRUE(info.startup.empty());
        EXPECT_TRUE(info.packs.empty());
    }
    // A null text gives an empty result even when the length says 10.
    EXPECT_TRUE(ReadServerInfo(nullptr, 10, "Strandel 3", "3.0.50").packs.empty());
}
