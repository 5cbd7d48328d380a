/*
 * Feeds short in-memory texts to TreeTextReader and checks both the tokens and the position it is
 * left at. NextToken moves the position forward and gives null when no token can be taken; Expect
 * moves it only on a match, and PeekTypedValue leaves it where it was. SkipBlock builds on the
 * same tokens to pass a whole nested block. The last tests cover the size limit of a token and the
 * absence of heap allocations while reading.
 */
#include "app/TreeTextReader.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using namespace std::string_literals;

    struct Tokens
    {
        std::vector<std::string> tokens;
        int endPosition;
    };

    // Null ends the loop at the end of the text, at a character that starts no token and at a
    // token that is too long alike; endPosition tells these apart. Tokens are copied into strings,
    // so they do not depend on the reader afterwards.
    Tokens Tokenize (const std::string& text)
    {
        TreeTextReader reader (text.data(), static_cast<int> (text.size()));
        Tokens result;
        while (const char* t = reader.NextToken())
            result.tokens.emplace_back (t);
        result.endPosition = reader.GetPosition();
        return result;
    }
}

TEST (TreeTextTokenizer, SplitsTextsIntoTokens)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> tokens;
        int endPosition;  // where the reader stands after the last token
    };
    // In "a # b" the word takes the space after it, is trimmed to "a", and the reader stops at
    // '#', index 2. The s suffix on the NUL case keeps all three characters; a plain literal would
    // be cut to "a".
    const std::vector<Case> cases = {
        { "input gain : 5", { "input gain", ":", "5" }, 14 },
        { "host 12", { "host 12" }, 7 },
        { "-5", { "-5" }, 2 },
        { "a-b", { "a" }, 1 },                          // '-' before a letter starts no token
        { "--5", {}, 0 },
        { "a\tb", { "a", "b" }, 3 },                     // a tab ends a word
        { "name   :", { "name", ":" }, 8 },              // trailing spaces are dropped
        { "5abc", { "5abc" }, 4 },
        { "x_1.5 y", { "x_1.5 y" }, 7 },
        { ".5", { ".5" }, 2 },
        { "( ) + , : = ? [ ] { }", { "(", ")", "+", ",", ":", "=", "?", "[", "]", "{", "}" }, 21 },
        { "\"x : {y}\n\" z", { "\"x : {y}\n\"", "z" }, 12 },  // no escapes, anything between quotes
        { "\"\"", { "\"\"" }, 2 },
        { "\"open rest  ", { "\"open rest" }, 12 },      // no closing quote: the rest, trimmed
        { "a \"b\"", { "a", "\"b\"" }, 5 },                // the quote ends the word
        { " \r\n\t ", {}, 5 },                              // whitespace is passed even without a token
        { "a # b", { "a" }, 2 },
        { "a;b", { "a" }, 1 },
        { "a\0b"s, { "a" }, 1 },
        { "a\x80", { "a" }, 1 },
        { "", {}, 0 },
    };
    for (const auto& c : cases)
    {
        const auto result = Tokenize (c.text);
        EXPECT_EQ (result.tokens, c.tokens) << c.text;
        EXPECT_EQ (result.endPosition, c.endPosition) << c.text;
    }
}

TEST (TreeTextTokenizer, ExpectAndLookAheadLeaveThePositionAlone)
{
    const std::string text = "alpha : { beta }";
    TreeTextReader reader (text.data(), static_cast<int> (text.size()));

    EXPECT_FALSE (reader.Expect (":"));
    EXPECT_EQ (reader.GetPosition(), 0);
    EXPECT_TRUE (reader.Expect ("alpha"));
    // The position is 6, not 5, because a word runs on through spaces; the one after "alpha" is
    // consumed and then trimmed from the token.
    EXPECT_EQ (reader.GetPosition(), 6);

    {
        TreeTextReader lookAhead (reader);
        EXPECT_STREQ (lookAhead.NextToken(), ":");
        EXPECT_STREQ (lookAhead.NextToken(), "{");
        EXPECT_EQ (reader.GetPosition(), 6);
    }
    // The copy shared the token array and has not freed it.
    EXPECT_STREQ (reader.NextToken(), ":");
    EXPECT_TRUE (reader.PeekTypedValue ('}') == false);
    EXPECT_EQ (reader.GetPosition(), 7);

    const std::string typed = "  Chain \n {";
    TreeTextReader typedReader (typed.data(), static_cast<int> (typed.size()));
    EXPECT_TRUE (typedReader.PeekTypedValue ('{'));
    EXPECT_FALSE (typedReader.PeekTypedValue ('('));
    EXPECT_EQ (typedReader.GetPosition(), 0);

    // In order: no bracket follows, the word is quoted, there is no word before the bracket, and
    // only spaces follow.
    for (const std::string notTyped : { "Chain", "\"Chain\" {", "{", "Chain  " })
    {
        TreeTextReader r (notTyped.data(), static_cast<int> (notTyped.size()));
        EXPECT_FALSE (r.PeekTypedValue ('{')) << notTyped;
    }
}

TEST (TreeTextTokenizer, SkipsNestedBlocks)
{
    struct Case
    {
        std::string text;
        bool skipped;
        std::string next;  // the token after the skip ("" for none)
    };
    // In the first case the depth goes 1, 2, 1, 0: the quoted "}" is a text token and closes
    // nothing. In the fourth, '#' starts no token, so the skip fails before it reaches the '}'.
    const std::vector<Case> cases = {
        { "{ a { b \"}\" } c } d", true, "d" },
        { "{}x", true, "x" },
        { "{ a { b }", false, "" },
        { "{ a # }", false, "" },
        { "x { }", false, "x" },  // no block: position restored
    };
    for (const auto& c : cases)
    {
        TreeTextReader reader (c.text.data(), static_cast<int> (c.text.size()));
        EXPECT_EQ (reader.SkipBlock(), c.skipped) << c.text;
        const char* next = reader.NextToken();
        EXPECT_EQ (next != nullptr ? std::string (next) : std::string(), c.next) << c.text;
    }
}

TEST (TreeTextTokenizer, TokensLongerThanTheArrayGiveNoToken)
{
    const int room = TreeTextReader::tokenCapacity - 1;  // characters that fit beside the NUL

    const std::string fits (static_cast<size_t> (room), 'w');
    EXPECT_EQ (Tokenize (fits).tokens.size(), 1u);
    EXPECT_EQ (Tokenize (fits).tokens[0].size(), static_cast<size_t> (room));

    // One character more than fits. The trailing space is trimmed before the check, so the extra
    // 'w' alone makes the word too long.
    const auto tooLong = Tokenize (fits + "w :");
    EXPECT_TRUE (tooLong.tokens.empty());
    EXPECT_EQ (tooLong.endPosition, 0) << "the reader stays at the token it could not take";

    // Both quotes are part of the token and count towards its size, hence room - 2 characters
    // between them.
    const std::string quotedFits = "\"" + std::string (static_cast<size_t> (room - 2), 'q') + "\"";
    EXPECT_EQ (Tokenize (quotedFits).tokens.size(), 1u);
    const std::string quotedTooLong = "\"" + std::string (static_cast<size_t> (room - 1), 'q') + "\"";
    EXPECT_TRUE (Tokenize (quotedTooLong).tokens.empty());

    // Trailing spaces do not count: they are dropped before the size check.
    const auto spaced = Tokenize ("a" + std::string (2000000, ' ') + ":");
    EXPECT_EQ (spaced.tokens, (std::vector<std::string> { "a", ":" }));
}

TEST (TreeTextTokenizer, ReadingTokensDoesNotAllocate)
{
    const std::string text = "\"My Patch\" : Patch { host 1 : Strandel 3 { input gain : 5 list : [1, -2] } }";
    TreeTextReader reader (text.data(), static_cast<int> (text.size()));
    int count = 0;
    // Starts after the text and the reader exist, so their own allocations are not counted. The
    // look-ahead copy below is made under the watch and must not allocate either.
    allocation_counter::ScopedAllocationWatch watch;
    {
        TreeTextReader lookAhead (reader);
        EXPECT_TRUE (lookAhead.PeekTypedValue (':') == false);
        EXPECT_TRUE (lookAhead.Expect ("\"My Patch\""));
    }
    while (reader.NextToken() != nullptr)
        ++count;
    reader.SetPosition (0);
    // Passes the name, the colon and the type, since SkipBlock needs the '{' as the next token.
    reader.NextToken();
    reader.NextToken();
    reader.NextToken();
    EXPECT_TRUE (reader.SkipBlock());
    EXPECT_EQ (watch.Count(), 0);
    EXPECT_EQ (count, 19) << "\"5 list\" is one word";
}
