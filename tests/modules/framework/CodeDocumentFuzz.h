#pragma once
// The code module's document reader, editor keys, layout and code generator fed hostile inputs:
// the text up to the first NUL byte is the document, every byte after it one key. Shared by the
// plain test program and the sanitizer build, which needs no JUCE.

#include "app/TreeTextNode.h"
#include "modules/framework/CodeDocument.h"
#include "modules/framework/ModuleCodeGenerator.h"
#include "render/KeyEvent.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace code_document_fuzz
{
// The key codes of one platform; which values they have does not matter here.
inline CodeDocument::Keys Keys()
{
    CodeDocument::Keys k;
    k.leftKey = 0x10000051;
    k.rightKey = 0x10000053;
    k.upKey = 0x10000052;
    k.downKey = 0x10000054;
    return k;
}

inline int CountNodes(const TreeTextNode& node)
{
    int n = 1;
    for (const auto& c : node.children)
        n += CountNodes(*c);
    return n;
}

// Returns false when an invariant broke.
inline bool RunOne(const uint8_t* bytes, size_t size)
{
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(bytes, 0, size));
    const size_t textSize = nul != nullptr ? size_t(nul - bytes) : size;
    std::unique_ptr<char[]> exact(new char[textSize > 0 ? textSize : 1]);
    if (textSize > 0)
        std::memcpy(exact.get(), bytes, textSize);

    const CodeDocument::Keys keys = Keys();
    CodeDocument document(CodeDocument::Parse(exact.get(), textSize), keys);
    const int32_t codes[] = { keys.returnKey, keys.backspaceKey, keys.leftKey, keys.rightKey, keys.upKey,
                              keys.downKey, 'A', 'z', '1' };
    for (size_t i = textSize + 1; i < size; ++i)
    {
        KeyEvent key;
        key.keyCode = bytes[i] < 9 * 16 ? codes[bytes[i] % 9] : 'A' + bytes[i] % 26;
        document.HandleKey(key);
        if (bytes[i] & 1)
            document.PickCurrentNode(); // as a drawn frame does between keys
        if (document.CursorColumn() < 0 || document.CursorRow() < 0)
            return false;
    }
    document.PickCurrentNode();
    if (document.Root() == nullptr)
        return document.Placement().empty();
    if (int(document.Placement().size()) != CountNodes(*document.Root()))
        return false;
    for (const auto& p : document.Placement())
        if (p.cell.height < 1 || p.cell.column < 0 || p.cell.row < 0)
            return false;
    const auto texts = GenerateModuleCode(*document.Root());
    return texts.size() >= 2;
}

inline std::string SampleDocument()
{
    return "Voice : Synth {\n   gain : 2\n   osc : {\n      freq : 440\n      wave : saw\n      reset,\n   }\n"
           "   out : {\n      level : gain\n      tone : osc\n      osc : { a : b }\n   }\n}\n";
}

// Runs `cases` seeded inputs; returns the number that broke an invariant.
inline int RunSeeded(uint32_t seed, int cases)
{
    std::mt19937 random(seed);
    const std::string sample = SampleDocument();
    int failures = 0;
    for (int i = 0; i < cases; ++i)
    {
        std::string input;
        switch (i % 4)
        {
            case 0: // the sample, changed a little
                input = sample;
                for (int k = 0; k < 1 + int(random() % 4); ++k)
                    input[random() % input.size()] = char(random() % 256);
                break;
            case 1: // deep nesting
            {
                const int depth = 1 + int(random() % 600);
                for (int d = 0; d < depth; ++d)
                    input += "n" + std::to_string(d) + " : {\n";
                input += "x : 1\n";
                input += std::string(size_t(random() % (depth + 1)), '}');
                break;
            }
            case 2: // wide: many functions and repeated names
                for (int n = 0; n < 300; ++n)
                    input += "f" + std::to_string(random() % 40) + " : { a : f" + std::to_string(random() % 40)
                             + " b : 2 }\n";
                input = "root : {\n" + input + "}\n";
                break;
            default: // bytes
                for (int n = int(random() % 300); n > 0; --n)
                    input += char(random() % 256);
                break;
        }
        input += '\0';
        for (int n = int(random() % 3000); n > 0; --n)
            input += char(1 + random() % 255);
        if (!RunOne(reinterpret_cast<const uint8_t*>(input.data()), input.size()))
            ++failures;
    }
    return failures;
}
}
