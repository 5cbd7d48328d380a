#include "app/TreeTextReader.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
    bool IsWhitespace (unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
    bool IsLetter (unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    bool IsDigit (unsigned char c) { return c >= '0' && c <= '9'; }
    bool ContinuesWord (unsigned char c) { return IsLetter (c) || IsDigit (c) || c == '_' || c == '.' || c == ' '; }
    bool IsSymbol (unsigned char c) { return c != 0 && std::strchr ("()+,:=?[]{}", c) != nullptr; }
}

// Counts one level of parser recursion for as long as it lives.
class NestingGuard
{
public:
    explicit NestingGuard (TreeTextReader& r) : reader (r)
    {
        if (++reader.depth > TreeTextReader::maxNesting)
            reader.nestingExceeded = true;
    }
    ~NestingGuard() { --reader.depth; }
    // Once the limit was hit, nothing more is parsed: every level unwinds with what it has.
    bool Refused() const { return reader.nestingExceeded; }

private:
    TreeTextReader& reader;
};

TreeTextReader::TreeTextReader (const char* textToRead, int textLength)
    : text (textToRead),
      length (textToRead != nullptr && textLength > 0 ? textLength : 0),
      position (0),
      // No token is longer than its text, so a short text needs no more than its length.
      tokenSize (length < tokenCapacity ? length + 1 : tokenCapacity),
      token (static_cast<char*> (std::calloc (static_cast<size_t> (tokenSize), 1))),
      ownsToken (true)
{
    if (token == nullptr)
        throw std::bad_alloc();
}

TreeTextReader::TreeTextReader (const TreeTextReader& other)
    : text (other.text), length (other.length), position (other.position), tokenSize (other.tokenSize),
      token (other.token), ownsToken (false)
{
}

TreeTextReader::~TreeTextReader()
{
    if (ownsToken)
        std::free (token);
}

std::unique_ptr<TreeTextNode> TreeTextReader::ParseText (const char* textToRead, size_t textLength)
{
    if (textLength > static_cast<size_t> (INT_MAX))
        return nullptr;
    TreeTextReader reader (textToRead, static_cast<int> (textLength));
    return reader.ParseNode();
}

int TreeTextReader::SkipWhitespaceFrom (int index) const
{
    while (index < length && IsWhitespace (static_cast<unsigned char> (text[index])))
        ++index;
    return index;
}

int TreeTextReader::PeekChar() const
{
    const int index = SkipWhitespaceFrom (position);
    return index < length ? static_cast<unsigned char> (text[index]) : -1;
}

bool TreeTextReader::StartsWord (int index) const
{
    const auto c = static_cast<unsigned char> (text[index]);
    if (IsLetter (c) || IsDigit (c) || c == '_' || c == '.')
        return true;
    return c == '-' && index + 1 < length && IsDigit (static_cast<unsigned char> (text[index + 1]));
}

int TreeTextReader::WordEnd (int start) const
{
    int end = start + 1;  // the first byte may be a '-' that continues no word
    while (end < length && ContinuesWord (static_cast<unsigned char> (text[end])))
        ++end;
    return end;
}

bool TreeTextReader::StoreToken (int start, int end)
{
    // A token longer than the array gives no token: the parse fails there instead of cutting.
    const int tokenLength = end - start;
    if (tokenLength >= tokenSize)
        return false;
    std::memcpy (token, text + start, static_cast<size_t> (tokenLength));
    token[tokenLength] = '\0';
    return true;
}

const char* TreeTextReader::NextToken()
{
    position = SkipWhitespaceFrom (position);
    if (position >= length)
        return nullptr;

    const int start = position;
    const auto c = static_cast<unsigned char> (text[start]);

    if (c == '"')
    {
        const void* found = std::memchr (text + start + 1, '"', static_cast<size_t> (length - start - 1));
        int end = length;
        int next = length;
        if (found != nullptr)
        {
            end = static_cast<int> (static_cast<const char*> (found) - text) + 1;
            next = end;
        }
        else
        {
            // Unterminated: the rest of the text, without trailing spaces.
            while (end > start + 1 && text[end - 1] == ' ')
                --end;
        }
        if (! StoreToken (start, end))
            return nullptr;
        position = next;
        return token;
    }

    if (StartsWord (start))
    {
        const int end = WordEnd (start);
        int trimmed = end;
        while (trimmed > start + 1 && text[trimmed - 1] == ' ')
            --trimmed;
        if (! StoreToken (start, trimmed))
            return nullptr;
        position = end;
        return token;
    }

    if (IsSymbol (c))
    {
        token[0] = static_cast<char> (c);
        token[1] = '\0';
        position = start + 1;
        return token;
    }

    return nullptr;
}

bool TreeTextReader::Expect (const char* expected)
{
    const int saved = position;
    const char* t = NextToken();
    if (t != nullptr && std::strcmp (t, expected) == 0)
        return true;
    position = saved;
    return false;
}

bool TreeTextReader::SkipBlock()
{
    if (! Expect ("{"))
        return false;
    int level = 1;
    while (const char* t = NextToken())
    {
        if (std::strcmp (t, "{") == 0)
            ++level;
        else if (std::strcmp (t, "}") == 0 && --level == 0)
            return true;
    }
    return false;
}

std::unique_ptr<TreeTextNode> TreeTextReader::ParseNode()
{
    NestingGuard guard (*this);
    if (guard.Refused() || PeekChar() == '}')
        return nullptr;

    const char* name = NextToken();
    if (name == nullptr)
        return nullptr;
    auto node = std::make_unique<TreeTextNode> (TreeTextNode::named, name);

    if (PeekChar() == '(')
        ParseArguments (*node);

    if (Expect (","))
        return node;

    if (Expect (":"))
    {
        if (PeekTypedValue ('{'))
        {
            const char* type = NextToken();
            if (type == nullptr)
                return node;
            node->value = type;
            ParseChildren (*node);
        }
        else if (PeekChar() == '{')
        {
            ParseChildren (*node);
        }
        else if (auto value = ParseValue())
        {
            node->AddChild (std::move (value));
        }
    }
    else if (Expect ("?"))
    {
        node->kind = TreeTextNode::query;
        ParseChildren (*node);
    }
    return node;
}

bool TreeTextReader::ParseChildren (TreeTextNode& node)
{
    if (! Expect ("{"))
        return false;

    for (;;)
    {
        auto child = ParseNode();
        if (child == nullptr)
        {
            if (PeekChar() == '}' && ! nestingExceeded)
                break;
            return false;
        }
        node.AddChild (std::move (child));
        if (nestingExceeded)
            return false;
        if (PeekChar() == '}')
            break;
    }
    return Expect ("}");
}

void TreeTextReader::ParseArguments (TreeTextNode& node)
{
    if (! Expect ("("))
        return;
    const char* first = NextToken();
    node.arguments[0] = first != nullptr ? first[0] : '\0';
    Expect (",");
    const char* second = NextToken();
    node.arguments[1] = second != nullptr ? second[0] : '\0';
    Expect (")");
}

bool TreeTextReader::PeekTypedValue (char c) const
{
    const int start = SkipWhitespaceFrom (position);
    if (start >= length || ! StartsWord (start))
        return false;
    const int end = WordEnd (start);
    if (end >= length)
        return false;
    const int next = SkipWhitespaceFrom (end);
    return next < length && text[next] == c;
}

std::unique_ptr<TreeTextNode> TreeTextReader::ParseValue()
{
    auto atom = ParseAtom();
    if (atom == nullptr || ! Expect ("+"))
        return atom;

    // Only one '+' is taken: "a + b + c" leaves "+ c" unread.
    auto sum = std::make_unique<TreeTextNode> (TreeTextNode::sum);
    sum->AddChild (std::move (atom));
    if (auto second = ParseAtom())
        sum->AddChild (std::move (second));
    return sum;
}

std::unique_ptr<TreeTextNode> TreeTextReader::ParseAtom()
{
    NestingGuard guard (*this);
    if (guard.Refused())
        return nullptr;

    if (PeekChar() == '[')
    {
        auto listNode = std::make_unique<TreeTextNode> (TreeTextNode::list);
        ParseList (*listNode);
        return listNode;
    }

    const char* word = NextToken();
    if (word == nullptr)
        return nullptr;
    const char kind = IsDigit (static_cast<unsigned char> (word[0])) ? TreeTextNode::number : TreeTextNode::text;
    auto atom = std::make_unique<TreeTextNode> (kind, word);

    const int next = PeekChar();
    if (next == '{')
        return nullptr;  // a block header, not a value; the token stays consumed
    if (next == '(')
    {
        atom->kind = TreeTextNode::call;
        Expect ("(");
        auto first = ParseValue();
        Expect (",");
        auto second = ParseValue();
        Expect (")");
        if (first != nullptr)
            atom->AddChild (std::move (first));
        if (second != nullptr)
            atom->AddChild (std::move (second));
    }
    return atom;
}

bool TreeTextReader::ParseList (TreeTextNode& node)
{
    if (! Expect ("["))
        return false;
    while (auto item = ParseValue())
    {
        node.AddChild (std::move (item));
        if (nestingExceeded || ! Expect (","))
            break;
    }
    return Expect ("]");
}
