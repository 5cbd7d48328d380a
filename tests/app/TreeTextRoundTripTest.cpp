// Trees written through ByteBuffer key lines and the indenter read back unchanged.
#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
    // How a node is written: a key line, a typed block or an untyped block.
    void Write (ByteBuffer& out, const TreeTextNode& node)
    {
        // A lone child that is not a named node is folded into its parent's line, so gate with the
        // child 0.14 becomes "gate : 0.14". A value node among several children would be written
        // as a block, so RandomTree adds one only as a sole child.
        if (node.children.size() == 1 && node.children.front()->kind != TreeTextNode::named)
        {
            out.AppendKeyString ((node.name + " : ").c_str(), node.children.front()->name.c_str(), true);
            return;
        }
        if (node.value.empty())
        {
            out.AppendKeyString ((node.name + " :").c_str(), "", true);
            out.AppendString ("{\n");
        }
        else
        {
            out.AppendKeyString ((node.name + " : " + node.value).c_str(), "", true);
            out.AppendKeyString ("{", "", true);
        }
        for (const auto& child : node.children)
            Write (out, *child);
        out.AppendKeyString ("}", "", true);
    }

    // The indenter adds spaces at line starts and ends, while quoted texts may hold braces and
    // line feeds. The trees match only if the indenter leaves quoted text alone and the reader
    // passes over the added spaces.
    std::string WriteText (const TreeTextNode& root)
    {
        ByteBuffer out;
        Write (out, root);
        return out.ToIndentedText();
    }

    void ExpectSameTree (const TreeTextNode& expected, const TreeTextNode& actual, const std::string& path)
    {
        const std::string here = path + "/" + expected.name;
        EXPECT_EQ (actual.kind, expected.kind) << here;
        EXPECT_EQ (actual.name, expected.name) << here;
        EXPECT_EQ (actual.value, expected.value) << here;
        // Stops this call when the counts differ, since the loop below indexes both trees by the
        // expected count. The ASSERT leaves this level only; callers go on with their other
        // children.
        ASSERT_EQ (actual.GetNumChildren(), expected.GetNumChildren()) << here;
        for (int i = 0; i < expected.GetNumChildren(); ++i)
            ExpectSameTree (*expected.GetChild (i), *actual.GetChild (i), here);
    }

    class RandomTree
    {
    public:
        explicit RandomTree (uint32_t seed) : rng (seed) {}

        // Shape 0 is a name with one value child, 1 a typed block and 2 an untyped block, whose
        // value stays empty. From depth 3 on, Pick (1) can only give 0, which ends the recursion.
        std::unique_ptr<TreeTextNode> Make (int depth)
        {
            auto node = std::make_unique<TreeTextNode> (TreeTextNode::named, Name());
            const int shape = Pick (depth >= 3 ? 1 : 3);
            if (shape == 0)
            {
                auto value = Value();
                // The first character alone decides: "7 up" is a number, while "-12" and a quoted
                // "5" are text. The reader has to decide the same way, because ExpectSameTree
                // compares kinds.
                const char kind = value[0] >= '0' && value[0] <= '9' ? TreeTextNode::number : TreeTextNode::text;
                node->AddChild (std::make_unique<TreeTextNode> (kind, value));
                return node;
            }
            if (shape == 1)
                node->value = Word ("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
            const int count = Pick (5);
            for (int i = 0; i < count; ++i)
                node->AddChild (Make (depth + 1));
            return node;
        }

    private:
        // Takes the remainder instead of using a standard distribution, whose results may differ
        // between libraries, so a seed gives the same tree everywhere. n must be above 0.
        int Pick (int n) { return static_cast<int> (rng() % static_cast<uint32_t> (n)); }

        std::string Word (const char* firstLetters)
        {
            static const std::string rest = "abcdefghijklmnopqrstuvwxyz0123456789_. ";
            const std::string first = firstLetters;
            std::string w (1, first[static_cast<size_t> (Pick (static_cast<int> (first.size())))]);
            const int n = Pick (12);
            for (int i = 0; i < n; ++i)
                w += rest[static_cast<size_t> (Pick (static_cast<int> (rest.size())))];
            // The tokenizer drops trailing spaces, so "ab " would come back as "ab" and fail. The
            // loop ends at the first character at the latest, because no caller passes a set with
            // a space.
            while (w.back() == ' ')
                w.pop_back();
            return w;
        }

        std::string Quoted()
        {
            // Anything but the quote itself and NUL: braces, colons, '#', line feeds and tabs too.
            std::string q = "\"";
            const int n = Pick (20);
            for (int i = 0; i < n; ++i)
            {
                char c = static_cast<char> (1 + Pick (126));
                // There are no escapes, so a quote inside would close the token early; an
                // apostrophe takes its place.
                q += c == '"' ? '\'' : c;
            }
            return q + "\"";
        }

        std::string Name()
        {
            switch (Pick (4))
            {
                case 0: return Quoted();
                case 1: return Word ("0123456789");
                default: return Word ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_.");
            }
        }

        std::string Value()
        {
            switch (Pick (4))
            {
                case 0: return Quoted();
                case 1: return Word ("0123456789");
                case 2: return "-" + std::to_string (Pick (1000));
                default: return Word ("abcdefghijklmnopqrstuvwxyz");
            }
        }

        std::mt19937 rng;
    };
}

TEST (TreeTextRoundTrip, APatchLikeTreeWritesAndReadsBack)
{
    ByteBuffer out;
    out.AppendKeyString ("\"Lead {A} }\" : Patch", "", true);
    out.AppendKeyString ("{", "", true);
    out.AppendKeyString ("host 1 : Strandel 3", "", true);
    out.AppendKeyString ("{", "", true);
    out.AppendKeyInt ("input gain : ", 5, true);
    out.AppendKeyFloat ("gate : ", 0.14, true);
    out.AppendKeyFloat ("offset : ", -0.5, true);
    out.AppendKeyString ("label : ", "\"x : {y\"", true);
    out.AppendKeyString ("}", "", true);
    out.AppendKeyString ("}", "", true);

    const std::string text = out.ToIndentedText();
    // Each line ends with the indent of the depth reached after it: three spaces after the first
    // '{', six after the second, none after the last '}'. Braces inside quotes must not count.
    EXPECT_EQ (text,
               "\"Lead {A} }\" : Patch\n"
               "{   \n"
               "   host 1 : Strandel 3   \n"
               "   {      \n"
               "      input gain : 5      \n"
               "      gate : 0.14      \n"
               "      offset : -0.50      \n"
               "      label : \"x : {y\"      \n"
               "   }   \n"
               "}\n");

    const auto root = TreeTextReader::ParseText (text.data(), text.size());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->GetText (true), "Lead {A} }");
    EXPECT_EQ (root->value, "Patch");
    const auto* host = root->FindChild ("host 1");
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->value, "Strandel 3");
    EXPECT_EQ (host->GetInt ("input gain", 0), 5);
    EXPECT_DOUBLE_EQ (host->GetDouble ("gate", 0.0), 0.14);
    EXPECT_FLOAT_EQ (host->FindChild ("offset")->GetChild (0)->AsFloat(), -0.5f);
    EXPECT_EQ (host->GetChildValue ("label", true), "x : {y");
}

TEST (TreeTextRoundTrip, RandomTreesReadBackUnchanged)
{
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        RandomTree generator (seed);
        auto tree = generator.Make (0);
        const std::string text = WriteText (*tree);
        const auto back = TreeTextReader::ParseText (text.data(), text.size());
        ASSERT_NE (back, nullptr) << text;
        ExpectSameTree (*tree, *back, "seed " + std::to_string (seed));
        // An ASSERT inside ExpectSameTree returns only from that function, so the loop checks for
        // itself and stops at the first bad seed.
        if (testing::Test::HasFailure())
        {
            ADD_FAILURE() << text;
            break;
        }
    }
}
