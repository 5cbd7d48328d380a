#pragma once
// The tree-text reader fed with hostile bytes: random bytes, token soup and truncated real texts.
// Shared by the plain test program and the AddressSanitizer build, which needs no JUCE.
//
// Every input is copied into a heap block of exactly its size, so a read past the end is caught by
// the sanitizer.

#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace tree_text_fuzz
{
    // Touches every node and accessor; returns the number of nodes so the work is not optimised away.
    inline int Visit (const TreeTextNode& node, int depth)
    {
        int count = 1;
        (void) node.GetText (true);
        (void) node.AsFloat();
        for (const auto& child : node.children)
        {
            (void) node.GetInt (child->name, 0);
            (void) node.GetDouble (child->name, 0.0);
            (void) node.GetChildValue (child->name, true);
            (void) node.FindChild (child->name);
            count += Visit (*child, depth + 1);
        }
        return count;
    }

    // Runs one input through the whole-text parse, the tokenizer, the block skipper and the
    // indenter. Returns false when an invariant broke.
    inline bool RunOne (const uint8_t* bytes, size_t size)
    {
        std::unique_ptr<char[]> exact (new char[size > 0 ? size : 1]);
        if (size > 0)
            std::memcpy (exact.get(), bytes, size);
        const int length = static_cast<int> (size);

        if (auto root = TreeTextReader::ParseText (exact.get(), size))
            Visit (*root, 0);

        // Every token moves the reader forward, so the token count is bounded by the length.
        TreeTextReader tokens (exact.get(), length);
        int count = 0;
        int last = -1;
        while (tokens.NextToken() != nullptr)
        {
            if (tokens.GetPosition() <= last || tokens.GetPosition() > length || ++count > length)
                return false;
            last = tokens.GetPosition();
        }

        TreeTextReader skipper (exact.get(), length);
        while (skipper.GetPosition() < length)
        {
            const int before = skipper.GetPosition();
            if (! skipper.SkipBlock() && skipper.NextToken() == nullptr && skipper.GetPosition() == before)
                skipper.SetPosition (before + 1);  // step over a byte that starts no token
            if (skipper.GetPosition() <= before)
                return false;
        }

        TreeTextReader nodes (exact.get(), length);
        while (nodes.GetPosition() < length)
        {
            const int before = nodes.GetPosition();
            auto node = nodes.ParseNode();
            if (node != nullptr)
                Visit (*node, 0);
            if (nodes.GetPosition() <= before)
                nodes.SetPosition (before + 1);
        }

        ByteBuffer buffer;
        buffer.AppendBytes (exact.get(), length);
        int level = 0;
        (void) buffer.ToIndentedText (level);
        return true;
    }

    inline std::string SampleText()
    {
        return "\"My Patch\" : Patch\n{\n   host 1 : Strandel 3\n   {\n      input gain : 5\n"
               "      gate : 0.14\n      mode (a, b) : f(1, [2, -3]) + x\n      q ? { }\n   }\n"
               "   host 12 : Chain { name : \"Lead {A}\" list : [1, 2, 3] }\n}\n";
    }

    inline std::string TokenSoup (std::mt19937& rng)
    {
        static const char* const pieces[] = { "{", "}", "[", "]", "(", ")", ":", ",", "+", "?", "=", "\"", "#",
                                              " ", "\t", "\n", "\r", "a", "b c", "12", "-5", "-", ".", "_x",
                                              "host 3", "Type", "\0", "\xff" };
        std::string text;
        const int n = static_cast<int> (rng() % 200);
        for (int i = 0; i < n; ++i)
        {
            const auto index = rng() % (sizeof pieces / sizeof pieces[0]);
            text += pieces[index][0] == '\0' ? std::string (1, '\0') : std::string (pieces[index]);
        }
        return text;
    }

    // Runs `cases` seeded inputs; returns the number that broke an invariant.
    inline int RunSeeded (uint32_t seed, int cases)
    {
        std::mt19937 rng (seed);
        const std::string sample = SampleText();
        int failures = 0;
        for (int i = 0; i < cases; ++i)
        {
            std::string input;
            switch (i % 5)
            {
                case 4:  // deep nesting around the parser's limit, then cut
                {
                    static const char* const openers[] = { "a : {", "k : [", "f (", "q ? {", "x : 1 + [" };
                    const int levels = 300 + static_cast<int> (rng() % 500);
                    for (int level = 0; level < levels; ++level)
                        input += openers[rng() % 5];
                    input.resize (rng() % (input.size() + 1));
                    break;
                }
                case 0:  // random bytes
                {
                    input.resize (rng() % 300);
                    for (auto& c : input)
                        c = static_cast<char> (rng());
                    break;
                }
                case 1:  // a real text cut anywhere
                    input = sample.substr (0, rng() % (sample.size() + 1));
                    break;
                case 2:  // token soup
                    input = TokenSoup (rng);
                    break;
                default:  // a real text with a few bytes changed, then cut
                {
                    input = sample;
                    for (int k = static_cast<int> (rng() % 4); k >= 0; --k)
                        input[rng() % input.size()] = static_cast<char> (rng());
                    input.resize (rng() % (input.size() + 1));
                    break;
                }
            }
            if (! RunOne (reinterpret_cast<const uint8_t*> (input.data()), input.size()))
                ++failures;
        }
        return failures;
    }
}
