/*
 * Builds damaged preference texts and checks that what is read from them stays usable. RunSeeded
 * mutates a few sample texts from a random seed and hands each to RunOne, which parses it, runs
 * the readers over the tree and tests the resulting numbers. Failures are counted and returned,
 * while memory errors are left for the sanitizer to report.
 */
#pragma once
// The four preference readers fed with hostile bytes. Shared by the plain test program and the
// AddressSanitizer build, which needs no JUCE.

#include "app/PreferenceFiles.h"
#include "app/TreeTextNode.h"
#include "app/TreeTextReader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace preference_fuzz
{
    // One input through all four readers; false when a result left its range.
    inline bool RunOne (const uint8_t* bytes, size_t size)
    {
        // The copy has the input's length and no terminator, so a read one byte past the end of a
        // text leaves the allocation and the sanitizer can see it.
        std::unique_ptr<char[]> exact (new char[size > 0 ? size : 1]);
        if (size > 0)
            std::memcpy (exact.get(), bytes, size);
        auto root = TreeTextReader::ParseText (exact.get(), size);
        if (root == nullptr)
            return true;
        MainPreferences main;
        ReadMainPreferences (*root, main);
        std::map<std::string, std::string> settings;
        ReadDirectoryPreferences (*root, settings);
        Canvas2::Style style;
        ReadStylePreferences (*root, style);
        (void) ReadNetworkPreferences (*root, "Strandel");
        (void) MainPreferencesText (main.inputGain, main.gate, main.threading);
        // A NaN gain fails too, since both of its comparisons are then false.
        return main.inputGain >= 0.0f && main.inputGain <= 1.0f && std::isfinite (main.gate)
               && std::isfinite (style.scale) && style.scale >= 0.5f;
    }

    // Seeded inputs: preference texts with mutated bytes, numbers of every size and deep nesting.
    inline int RunSeeded (uint32_t seed, int cases)
    {
        // Some numbers are there to overflow: 1e39 is beyond a float, and 1e308 fits a double but
        // not a float.
        static const char* const seeds[] = {
            "strandel 3 : Strandel 3\n{\n   input gain : 14\n   gate : 0.20\n   threading : multithreading\n}\n",
            "Style : Style\n{\n depth : flat\n scale : 0.8\n}\n",
            "Directories : D\n{\n samples : \"/x\"\n a\n b : [1, 2]\n}\n",
            "Server : S\n{\n name : n\n}\n",
            "s : S\n{\n input gain : 99999999999999999999999\n gate : 1e308\n}\n",
            "Style : S\n{\n scale : 1e39\n depth : { deep { deeper } }\n}\n",
            // as the settings pages write them
            "style : Style\n{\n   depth : flat\n   brightness : 0.200000\n}\n",
            "directories : Directories\n{\n   samplebanks : \"/home/u/banks\"\n   vsts : \"\"\n}\n",
        };
        std::mt19937 random (seed);
        int failed = 0;
        for (int i = 0; i < cases; ++i)
        {
            std::string text = seeds[size_t (i) % (sizeof seeds / sizeof seeds[0])];
            const int edits = int (random() % 8);
            // The loop stops on an empty text, because the remainder by a size of 0 below is
            // undefined.
            for (int e = 0; e < edits && ! text.empty(); ++e)
            {
                const size_t at = random() % text.size();
                switch (random() % 4)
                {
                    case 0: text[at] = char (random() % 256); break;
                    case 1: text.erase (at, 1); break;
                    case 2: text.insert (at, std::string (size_t (random() % 40), "{[9.e-"[random() % 6])); break;
                    default: text.resize (at); break;
                }
            }
            if (! RunOne (reinterpret_cast<const uint8_t*> (text.data()), text.size()))
                ++failed;
        }
        // Nesting far deeper than a parser that recurses without a limit could hold on its stack.
        std::string deep (200000, '{');
        if (! RunOne (reinterpret_cast<const uint8_t*> (deep.data()), deep.size()))
            ++failed;
        return failed;
    }
}
