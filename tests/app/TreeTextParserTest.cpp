/*
 * Pins down how text becomes a tree: short texts are parsed and the result is compared as a
 * compact string, then the accessors, the quote stripping and the limits on nesting and value size
 * are checked one by one. Parse goes through the whole-text entry point and yields only a tree, so
 * tests that need the reading position or the nesting flag make their own TreeTextReader. Odd and
 * broken inputs stand beside regular ones, and their expected trees are what callers of the reader
 * get.
 */
#include "app/TreeTextReader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    std::unique_ptr<TreeTextNode> Parse (const std::string& text)
    {
        return TreeTextReader::ParseText (text.data(), text.size());
    }

    // A compact picture of a tree: kind, name, [value], (arguments) and children in braces.
    std::string Describe (const TreeTextNode& node)
    {
        // A kind is itself a character: in the expected trees # marks a number, i other text, a a
        // list, c a call, + a sum, and s or ? a node with a name.
        std::string d (1, node.kind);
        d += "'" + node.name + "'";
        if (! node.value.empty())
            d += "=" + node.value;
        // An argument is one character, with 0 for none, so "knob (a, b)" shows as (ab).
        if (node.arguments[0] != 0 || node.arguments[1] != 0)
            d += std::string ("(") + node.arguments[0] + node.arguments[1] + ")";
        if (! node.children.empty())
        {
            d += "{";
            for (size_t i = 0; i < node.children.size(); ++i)
                d += (i > 0 ? " " : "") + Describe (*node.children[i]);
            d += "}";
        }
        return d;
    }

    std::string DescribeText (const std::string& text)
    {
        auto root = Parse (text);
        return root != nullptr ? Describe (*root) : "none";
    }
}

TEST (TreeTextParser, BuildsTheTreesOfTheTextForms)
{
    struct Case
    {
        const char* text;
        const char* tree;
    };
    // A word between ':' and '{' is the node's value, as Chain in "host 5 : Chain { a : 1 }"; with
    // no block after it the word or number becomes a child, as 1 in "a : 1". A sum has two
    // operands, so "a + b + c" keeps a and b. A list left open ends at the '}', and the block
    // around it still closes.
    const Case cases[] = {
        { "strandel 3 : Strandel 3\n{\n   input gain : 5\n   gate : 0.14\n   threading : multithreading\n}\n",
          "s'strandel 3'=Strandel 3{s'input gain'{#'5'} s'gate'{#'0.14'} s'threading'{i'multithreading'}}" },
        { "host 5 : Chain { a : 1 }", "s'host 5'=Chain{s'a'{#'1'}}" },
        { "\"My : Patch\" : Patch { a : 1 }", "s'\"My : Patch\"'=Patch{s'a'{#'1'}}" },  // a quoted name
        { "a : { }", "s'a'" },
        { "a ,", "s'a'" },
        { "a b", "s'a b'" },
        { "x : -5", "s'x'{i'-5'}" },
        { "n : \"My : {Patch}\"", "s'n'{i'\"My : {Patch}\"'}" },
        { "k : [1, 2, 3]", "s'k'{a''{#'1' #'2' #'3'}}" },
        { "k : []", "s'k'{a''{i']'}}" },
        { "k : f(1, 2)", "s'k'{c'f'{#'1' #'2'}}" },
        { "k : 1 + 2", "s'k'{+''{#'1' #'2'}}" },
        { "k : a + b + c", "s'k'{+''{i'a' i'b'}}" },
        { "q ? { a : 1 }", "?'q'{s'a'{#'1'}}" },
        { "knob (a, b) : 5", "s'knob'(ab){#'5'}" },
        { "knob (7) : 5", "s'knob'(7)){#'5'}" },  // no ',': the second argument is the next token
        { "a : 1\nb : 2", "s'a'{#'1'}" },          // only the first root is read
        { "a : \"Q\" { b }", "s'a'" },            // a quoted word before '{' is no value
        { "a : { b : 1 # note\n c : 2 }", "s'a'{s'b'{#'1'}}" },
        { "a : { b : { c : 1 }", "s'a'{s'b'{s'c'{#'1'}}}" },  // text ends inside a block
        { "a : { b : 1 } }", "s'a'{s'b'{#'1'}}" },
        { "p : { k : [1, 2 }", "s'p'{s'k'{a''{#'1' #'2'}}}" },
        { "p : { k : [1, [2, 3 }", "s'p'{s'k'{a''{#'1' a''{#'2' #'3'}}}}" },
        { "a : { b : \"open }", "s'a'{s'b'{i'\"open }'}}" },
        { "   \n\t ", "none" },
        { "}", "none" },
        { "#", "none" },
        { "", "none" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DescribeText (c.text), c.tree) << c.text;
}

TEST (TreeTextParser, BlockResultsTellWhetherTheBlockClosed)
{
    struct Case
    {
        const char* text;
        bool closed;
        int children;
        const char* next;  // the token after the parse ("" for none)
    };
    // Closing is reported for the block alone: in "{ a : [1, 2 } x" the list lacks its ']' but the
    // '}' still ends the block and x comes next. Without an opening '{' nothing is consumed, so
    // the token a can still be read.
    const Case cases[] = {
        { "{ a : 1 b : 2 }", true, 3, "" },  // "1 b" is one word; then ':' and "2" are bare nodes
        { "{ a : 1\n b : 2 } rest", true, 2, "rest" },
        { "{ a : [1, 2 } x", true, 1, "x" },
        { "{ a : 1 # }", false, 1, "" },
        { "{ a : 1", false, 1, "" },
        { "{ }", true, 0, "" },
        { "a", false, 0, "a" },
    };
    for (const auto& c : cases)
    {
        const std::string text = c.text;
        TreeTextReader reader (text.data(), static_cast<int> (text.size()));
        TreeTextNode node;
        EXPECT_EQ (reader.ParseChildren (node), c.closed) << c.text;
        EXPECT_EQ (node.GetNumChildren(), c.children) << c.text;
        const char* next = reader.NextToken();
        // A std::string cannot be built from a null pointer, so the end of the text is turned into
        // an empty string first.
        EXPECT_EQ (next != nullptr ? std::string (next) : std::string(), c.next) << c.text;
    }

    const std::string list = "[1, 2] tail";
    TreeTextReader listReader (list.data(), static_cast<int> (list.size()));
    TreeTextNode listNode (TreeTextNode::list);
    EXPECT_TRUE (listReader.ParseList (listNode));
    EXPECT_STREQ (listReader.NextToken(), "tail");

    const std::string open = "[1, 2 ) tail";
    TreeTextReader openReader (open.data(), static_cast<int> (open.size()));
    // The node is reused and may still hold the first list's children; just the result and the
    // reading position count here.
    EXPECT_FALSE (openReader.ParseList (listNode));
    EXPECT_STREQ (openReader.NextToken(), ")") << "the reader stands before the token that was not ']'";
}

TEST (TreeTextParser, NodeAccessors)
{
    const auto root = Parse ("p : {\n"
                             "   input gain : 5\n"
                             "   x : -5\n"
                             "   name : \"My Patch\"\n"
                             "   big : 99999999999\n"
                             "   ratio : 0.25\n"
                             "   huge : 1e999\n"
                             "   lead : 12abc\n"
                             "   pair : [1, 2]\n"
                             "   gate : abc\n"
                             "   gate : 0.5\n"
                             "}");
    ASSERT_NE (root, nullptr);

    EXPECT_EQ (root->GetInt ("input gain", 0), 5);
    EXPECT_EQ (root->GetInt ("x", 7), 7) << "a negative value is text, not a number";
    // The same text still converts through AsFloat, which does not ask for the number kind.
    EXPECT_FLOAT_EQ (root->FindChild ("x")->GetChild (0)->AsFloat(), -5.0f);
    EXPECT_EQ (root->GetChildValue ("name", true), "My Patch");
    EXPECT_EQ (root->GetChildValue ("name", false), "\"My Patch\"");
    EXPECT_EQ (root->GetInt ("big", -1), -1) << "out of range gives the default";
    EXPECT_DOUBLE_EQ (root->GetDouble ("ratio", 0.0), 0.25);
    EXPECT_DOUBLE_EQ (root->GetDouble ("huge", 3.0), 3.0);
    EXPECT_EQ (root->GetInt ("lead", 0), 12);
    EXPECT_EQ (root->GetInt ("pair", 4), 4);
    EXPECT_EQ (root->GetChildValue ("pair", false), "") << "a list node has no name";
    EXPECT_DOUBLE_EQ (root->GetDouble ("gate", 0.0), 0.5) << "the first child that holds a number";
    // GetDouble passes over the first gate because abc is no number, whereas GetChildValue stops
    // at the first child of that name.
    EXPECT_EQ (root->GetChildValue ("gate", false), "abc");
    EXPECT_EQ (root->GetInt ("missing", 9), 9);
    EXPECT_EQ (root->GetInt ("input gai", 9), 9) << "names match with their full length";
    EXPECT_EQ (root->FindChild ("Input gain"), nullptr) << "names match case-sensitively";
    EXPECT_FLOAT_EQ (root->FindChild ("name")->GetChild (0)->AsFloat(), 0.0f);
    EXPECT_FLOAT_EQ (root->FindChild ("huge")->GetChild (0)->AsFloat(), 0.0f);

    // The child has an empty name and a value, so an empty key would match it if names were simply
    // compared.
    TreeTextNode unnamed;
    auto& child = unnamed.AddChild (std::make_unique<TreeTextNode>());
    child.AddChild (std::make_unique<TreeTextNode> (TreeTextNode::text, "v"));
    EXPECT_EQ (unnamed.GetChildValue ("", false), "") << "an empty key finds nothing";
    EXPECT_EQ (unnamed.GetChild (1), nullptr);
    EXPECT_EQ (unnamed.GetChild (-1), nullptr);
}

TEST (TreeTextParser, StripQuotesInPlace)
{
    struct Case
    {
        std::string text;
        bool stripped;
        std::string result;
    };
    // Quotes go only as a pair: a lone quote is first and last character at once and has to stay.
    const Case cases[] = {
        { "\"ab\"", true, "ab" },
        { "\"\"", true, "" },
        { "\"", false, "\"" },
        { "\"ab", false, "\"ab" },
        { "ab\"", false, "ab\"" },
        { "ab", false, "ab" },
        { "", false, "" },
    };
    for (const auto& c : cases)
    {
        std::string text = c.text;
        EXPECT_EQ (StripQuotesInPlace (text), c.stripped) << c.text;
        EXPECT_EQ (text, c.result) << c.text;

        TreeTextNode node (TreeTextNode::text, c.text);
        // Asked first for the stripped text and then for the raw one, so the second check shows
        // that stripping left the node unchanged.
        EXPECT_EQ (node.GetText (true), c.result) << c.text;
        EXPECT_EQ (node.GetText (false), c.text) << c.text;
    }
}

TEST (TreeTextParser, DeepNestingIsCutOffWithoutExhaustingTheStack)
{
    std::string blocks;
    for (int i = 0; i < 100000; ++i)
        blocks += "a : {";
    TreeTextReader reader (blocks.data(), static_cast<int> (blocks.size()));
    auto root = reader.ParseNode();
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (reader.NestingExceeded());
    int depth = 0;
    // Each block holds one child, so following the first child counts the levels, root included;
    // reading must stop at exactly maxNesting of them.
    for (const TreeTextNode* n = root.get(); n != nullptr; n = n->GetChild (0))
        ++depth;
    EXPECT_EQ (depth, TreeTextReader::maxNesting);

    // Lists and calls nested in turn, 200000 levels deep, must come back as some tree without
    // running out of stack.
    std::string lists = "k : ";
    for (int i = 0; i < 100000; ++i)
        lists += "[f(";
    EXPECT_NE (Parse (lists), nullptr);

    // Nesting a little below the limit still reads completely.
    std::string fine;
    const int levels = TreeTextReader::maxNesting - 10;
    for (int i = 0; i < levels; ++i)
        fine += "a : {\n";
    fine += "leaf : 1\n";
    for (int i = 0; i < levels; ++i)
        fine += "}\n";
    TreeTextReader fineReader (fine.data(), static_cast<int> (fine.size()));
    auto deep = fineReader.ParseNode();
    EXPECT_FALSE (fineReader.NestingExceeded());
    const TreeTextNode* n = deep.get();
    // The root is level 1, so levels - 1 steps lead to the innermost block, the parent of leaf.
    for (int i = 1; i < levels; ++i)
        n = n->GetChild (0);
    EXPECT_EQ (n->GetInt ("leaf", 0), 1);
}

TEST (TreeTextParser, OversizedValuesFailTheirNodeOnly)
{
    const std::string huge = "a : { v : \"" + std::string (1500000, 'x') + "\"\n w : 2 }";
    auto root = Parse (huge);
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->GetNumChildren(), 1);
    // The node v was made before its value of 1500000 characters was refused, so it stays in the
    // tree without a child.
    EXPECT_EQ (root->GetChild (0)->GetNumChildren(), 0) << "the value that does not fit is not read";
    EXPECT_EQ (root->GetInt ("w", 0), 0) << "the parse stops at the oversized token";
}
