#pragma once
// Seeded edits of a valid input for the sanitizer runs: changed bytes, cut runs, inserted runs of
// the format's own punctuation, truncation.

#include <random>
#include <string>

inline std::string MutateText(std::string s, std::mt19937& random, const std::string& inserted)
{
    const int edits = 1 + int(random() % 6);
    for (int k = 0; k < edits && !s.empty(); ++k)
    {
        const size_t at = random() % s.size();
        switch (random() % 4)
        {
            case 0: s[at] = char(random() % 256); break;
            case 1: s.erase(at, 1 + random() % 16); break;
            case 2: s.insert(at, std::string(1 + random() % 64, inserted[random() % inserted.size()])); break;
            default: s = s.substr(0, at); break;
        }
    }
    return s;
}
