#pragma once
// Tokenizer and recursive-descent parser of the brace-and-colon tree text (patches, preference
// files, server information, module state). Plain C++ (no JUCE) so that the sanitizer build can
// compile it alone.
//
// Tokens go into one fixed array that look-ahead copies share, so reading never allocates. The
// text need not end with a NUL; nothing past its length is read.

#include "app/TreeTextNode.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class TreeTextReader
{
public:
    static constexpr int tokenCapacity = 1000000;  // bytes of the token array, NUL included
    // Deeper nesting than this is refused (no node), so hostile texts cannot exhaust the stack.
    static constexpr int maxNesting = 500;

    TreeTextReader (const char* text, int length);
    // A look-ahead copy: same text, same position, same token array (not owned). Reading from it
    // never moves the reader it was copied from.
    TreeTextReader (const TreeTextReader& other);
    TreeTextReader& operator= (const TreeTextReader&) = delete;
    ~TreeTextReader();

    // Reads a whole text: the first node, or null when the text yields none.
    static std::unique_ptr<TreeTextNode> ParseText (const char* text, size_t length);

    // The next token, or null at the end of the text or at a character that starts no token.
    // The text lives in the shared token array until any reader sharing it reads again.
    const char* NextToken();
    bool Expect (const char* text);
    bool SkipBlock();

    std::unique_ptr<TreeTextNode> ParseNode();
    bool ParseChildren (TreeTextNode& node);
    void ParseArguments (TreeTextNode& node);
    bool PeekTypedValue (char c) const;
    std::unique_ptr<TreeTextNode> ParseValue();
    std::unique_ptr<TreeTextNode> ParseAtom();
    bool ParseList (TreeTextNode& node);

    int GetPosition() const { return position; }
    void SetPosition (int newPosition) { position = newPosition; }
    int GetLength() const { return length; }
    // True once a parse was cut short by the nesting limit.
    bool NestingExceeded() const { return nestingExceeded; }

private:
    // The next non-whitespace character, or -1 at the end; the position does not move.
    int PeekChar() const;
    int SkipWhitespaceFrom (int index) const;
    int WordEnd (int start) const;
    bool StartsWord (int index) const;
    bool StoreToken (int start, int end);

    const char* text;
    int32_t length;
    int32_t position;
    int32_t tokenSize;  // bytes of the token array: tokenCapacity, or less for a shorter text
    char* token;
    bool ownsToken;
    int depth = 0;
    bool nestingExceeded = false;

    friend class NestingGuard;
};
