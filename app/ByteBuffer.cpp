/*
 * Collects bytes in one heap array that it owns and enlarges on demand. Binary appends write
 * fixed-width numbers or raw bytes, while text appends write pieces that mostly end in a NUL.
 * ToIndentedText later drops those NULs and puts indentation in their place, counting braces as it
 * goes. Appends make room before they write and keep length below capacity, so one spare byte
 * remains. Running out of 32-bit size is reported by std::bad_alloc, not by a return value.
 */
#include "app/ByteBuffer.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <functional>
#include <new>

namespace
{
    // Shifting instead of copying memory makes the result independent of the machine's byte order:
    // 0x0102 in four bytes becomes 02 01 00 00.
    void StoreLittleEndian (uint8_t* out, uint64_t v, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            out[i] = static_cast<uint8_t> (v >> (8 * i));
    }

    // "%d" without the C library's locale.
    int FormatInt (char* out, int size, int v)
    {
        // to_chars writes no NUL. Callers pass a zeroed array and hold back its last byte, so the
        // text is terminated; the longest int, -2147483648, takes 11 characters.
        auto result = std::to_chars (out, out + size, v);
        return static_cast<int> (result.ptr - out);
    }
}

ByteBuffer::ByteBuffer()
    : data (new uint8_t[initialCapacity]()), length (0), capacity (initialCapacity)
{
}

ByteBuffer::ByteBuffer (const ByteBuffer& other)
    : data (new uint8_t[static_cast<size_t> (other.capacity)]), length (other.length), capacity (other.capacity)
{
    // The whole capacity is copied, not just the bytes in use, so the copy has the same room left
    // before it must grow.
    std::memcpy (data, other.data, static_cast<size_t> (capacity));
}

ByteBuffer& ByteBuffer::operator= (const ByteBuffer& other)
{
    if (this != &other)
    {
        // The new array is allocated before the old one is released: if new throws, this buffer
        // still holds its former contents.
        auto* copy = new uint8_t[static_cast<size_t> (other.capacity)];
        std::memcpy (copy, other.data, static_cast<size_t> (other.capacity));
        delete[] data;
        data = copy;
        length = other.length;
        capacity = other.capacity;
    }
    return *this;
}

ByteBuffer::~ByteBuffer()
{
    delete[] data;
}

// The old capacity is copied in full, so newCapacity must not be smaller. Added bytes start at
// zero, and pointers taken from GetData before the call are dead afterwards.
void ByteBuffer::Reallocate (int newCapacity)
{
    auto* grown = new uint8_t[static_cast<size_t> (newCapacity)]();
    std::memcpy (grown, data, static_cast<size_t> (capacity));
    delete[] data;
    data = grown;
    capacity = newCapacity;
}

bool ByteBuffer::Extend (int n)
{
    if (n <= 0)
        return true;
    // Sizes are 32-bit: a buffer that would reach 2^31 bytes cannot exist.
    if (n > INT_MAX - capacity)
        throw std::bad_alloc();
    Reallocate (capacity + n);
    return true;
}

bool ByteBuffer::Grow()
{
    // A capacity of 2^30 is already refused, since doubling it would overflow the int.
    if (capacity > INT_MAX / 2)
        throw std::bad_alloc();
    Reallocate (capacity * 2);
    return true;
}

int ByteBuffer::RemoveLast (int n)
{
    // Only the length moves; the bytes and the capacity stay. Asking for more than is there
    // empties the buffer, and zero or less changes nothing.
    if (n > 0)
        length = n >= length ? 0 : length - n;
    return length;
}

std::string ByteBuffer::ToString() const
{
    return std::string (reinterpret_cast<const char*> (data), static_cast<size_t> (length));
}

void ByteBuffer::AppendByte (uint8_t b)
{
    // A single doubling is enough here and in the fixed-width appends, because the capacity starts
    // at 64 and never shrinks.
    if (length + 1 >= capacity)
        Grow();
    data[length++] = b;
}

void ByteBuffer::AppendUInt16BE (int v)
{
    // Out-of-range values saturate instead of wrapping: 258 is stored as 01 02, 70000 as FF FF and
    // -5 as 00 00.
    const int clamped = v < 0 ? 0 : (v > 65535 ? 65535 : v);
    if (length + 2 >= capacity)
        Grow();
    data[length++] = static_cast<uint8_t> (clamped >> 8);
    data[length++] = static_cast<uint8_t> (clamped & 0xff);
}

void ByteBuffer::AppendInt32 (int32_t v)
{
    if (length + 4 >= capacity)
        Grow();
    StoreLittleEndian (data + length, static_cast<uint32_t> (v), 4);
    length += 4;
}

void ByteBuffer::AppendFloat (float f)
{
    uint32_t bits;
    // Copying the bits avoids an aliasing cast; 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
    std::memcpy (&bits, &f, sizeof bits);
    if (length + 4 >= capacity)
        Grow();
    StoreLittleEndian (data + length, bits, 4);
    length += 4;
}

void ByteBuffer::AppendInt64 (int64_t v)
{
    if (length + 8 >= capacity)
        Grow();
    StoreLittleEndian (data + length, static_cast<uint64_t> (v), 8);
    length += 8;
}

void ByteBuffer::AppendInt32Array (const int32_t* values, int n)
{
    if (values == nullptr || n <= 0)
        return;
    // The sum is 64-bit so that a large n cannot overflow it. One doubling may fall short: 100
    // values need 400 bytes, a new buffer grows to 128, and AppendInt32 doubles further as it
    // goes. No count is stored.
    if (static_cast<int64_t> (length) + 4 * static_cast<int64_t> (n) >= capacity)
        Grow();
    for (int i = 0; i < n; ++i)
        AppendInt32 (values[i]);
}

void ByteBuffer::AppendRaw (const void* bytes, int n)
{
    // Raw payloads grow the array by exactly their size, not by doubling. A source inside this
    // buffer (appending a buffer to itself) is found again after the array moved.
    const auto* source = static_cast<const uint8_t*> (bytes);
    // std::less gives a total order even for pointers into different arrays, where a plain < would
    // be unspecified.
    const std::less<const uint8_t*> before;
    const bool fromSelf = ! before (source, data) && before (source, data + capacity);
    const auto offset = fromSelf ? source - data : 0;
    if (static_cast<int64_t> (n) + length >= capacity)
        Extend (n);
    if (fromSelf)
        source = data + offset;
    std::memmove (data + length, source, static_cast<size_t> (n));
    length += n;
}

void ByteBuffer::AppendBytes (const void* bytes, int n)
{
    if (bytes == nullptr || n <= 0)
        return;
    AppendRaw (bytes, n);
}

void ByteBuffer::AppendBlock (const ByteBuffer& other)
{
    const int otherLength = other.length;  // read first: other may be this buffer
    // With a buffer holding "abc" appended to itself, the result is abc, 03 00 00 00, abc: the
    // prefix is not part of the copied block.
    AppendInt32 (otherLength);
    if (otherLength > 0)
        AppendRaw (other.data, otherLength);
}

void ByteBuffer::AppendBuffer (const ByteBuffer& other)
{
    const int otherLength = other.length;
    for (int i = 0; i < otherLength; ++i)
        AppendByte (other.data[i]);
}

void ByteBuffer::ReserveForText (int textLength)
{
    // One doubling when the text and its NUL would reach the capacity; longer texts then grow
    // byte by byte as AppendByte does.
    if (static_cast<int64_t> (length) + textLength + 1 >= capacity)
        Grow();
}

void ByteBuffer::AppendString (const char* s)
{
    // Null still writes an empty piece, a lone NUL, whereas AppendChars writes nothing for null
    // and never adds a NUL, so its text joins whatever follows.
    if (s == nullptr)
        s = "";
    const auto n = static_cast<int> (std::strlen (s));
    ReserveForText (n);
    for (int i = 0; i < n; ++i)
        AppendByte (static_cast<uint8_t> (s[i]));
    AppendByte (0);
}

void ByteBuffer::AppendChars (const char* s)
{
    if (s == nullptr)
        return;
    const auto n = static_cast<int> (std::strlen (s));
    ReserveForText (n);
    for (int i = 0; i < n; ++i)
        AppendByte (static_cast<uint8_t> (s[i]));
}

void ByteBuffer::AppendIntText (int v)
{
    char text[16] = {};
    FormatInt (text, sizeof text - 1, v);
    AppendString (text);
}

void ByteBuffer::AppendPaddedInt (int v, int width)
{
    char digits[16] = {};
    const int n = FormatInt (digits, sizeof digits - 1, v);
    // Widths outside 2 to 4 mean no padding. With width 3, 7 becomes two spaces and "7", while
    // 1234 is kept whole.
    if (width < 2 || width > 4)
        width = 0;
    char text[24] = {};
    int pad = width > n ? width - n : 0;
    std::memset (text, ' ', static_cast<size_t> (pad));
    std::memcpy (text + pad, digits, static_cast<size_t> (n));
    AppendChars (text);
}

void ByteBuffer::AppendFloatText (double x, bool newline)
{
    // "%.2f" with a '.' whatever the process locale; 1e308 needs 312 characters.
    char text[400] = {};
    std::to_chars (text, text + sizeof text - 1, x, std::chars_format::fixed, 2);
    AppendString (text);
    // The newline is a piece of its own; the NUL behind it makes the indenter start the next line
    // at the current level.
    if (newline)
        AppendString ("\n");
}

void ByteBuffer::AppendKeyInt (const char* key, int v, bool newline)
{
    AppendString (key);
    // Takes off the key's NUL, so key and value form one piece and no indentation lands between
    // them.
    RemoveLast (1);
    AppendIntText (v);
    if (newline)
        AppendString ("\n");
}

void ByteBuffer::AppendKeyFloat (const char* key, double x, bool newline)
{
    AppendString (key);
    RemoveLast (1);
    AppendFloatText (x, false);
    if (newline)
        AppendString ("\n");
}

void ByteBuffer::AppendKeyString (const char* key, const char* text, bool newline)
{
    AppendString (key);
    RemoveLast (1);
    AppendString (text);
    if (newline)
        AppendString ("\n");
}

void ByteBuffer::AppendKeyQuoted (const char* key, const std::string& text, bool newline)
{
    // QuotableText also turns embedded NULs into spaces, so c_str() cannot cut the text short.
    AppendKeyString (key, ("\"" + QuotableText (text) + "\"").c_str(), newline);
}

namespace
{
    bool NeedsReplacing (char c)
    {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is
        // signed, and would count as control characters.
        return c == '"' || static_cast<unsigned char> (c) < 0x20 || c == 0x7F;
    }
}

std::string ByteBuffer::QuotableText (const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (NeedsReplacing (c))
            c = c == '"' ? '\'' : ' ';
    return out;
}

bool ByteBuffer::IsQuotable (const std::string& text)
{
    for (const char c : text)
        if (NeedsReplacing (c))
            return false;
    return true;
}

std::string UnquotablePathMessage (const std::string& path)
{
    if (ByteBuffer::IsQuotable (path))
        return {};
    return "Cannot use " + ByteBuffer::QuotableText (path) + ": a file name with a quote or a control character cannot be saved in a patch";
}

// A level left open carries over through the reference, so text from a following buffer can
// continue at that depth. An empty buffer yields no text and leaves level alone.
std::string ByteBuffer::ToIndentedText (int& level) const
{
    std::string text;
    if (length == 0)
        return text;

    auto indent = [&text] (int atLevel)
    {
        if (atLevel > 0)
            text.append (static_cast<size_t> (atLevel) * 3, ' ');
    };

    // Braces inside a quoted text (a patch named "Lead {A}") are text, not levels: counting them
    // would shift the indentation and let the closer cut characters out of the quoted text. A
    // piece ends at its NUL, so a stray quote cannot reach past its own piece.
    bool inQuote = false;

    indent (level);
    for (int i = 0; i < length; ++i)
    {
        const auto c = static_cast<char> (data[i]);
        if (c == '"')
            inQuote = ! inQuote;

        // A NUL falls through even inside quotes, so that it reaches the last branch and ends the
        // quote.
        if (inQuote && c != '\0')
        {
            text += c;
        }
        else if (c == '{')
        {
            ++level;
            text += c;
        }
        else if (c == '}')
        {
            // The closer takes back the indentation its line received from the level it closes.
            --level;
            // The last three characters go whatever they are, so an unquoted closer belongs right
            // after a NUL written at level one or deeper.
            if (text.size() >= 3)
                text.resize (text.size() - 3);
            text += c;
        }
        else if (c != '\0')
        {
            text += c;
        }
        else
        {
            inQuote = false;
            // The final NUL adds no indentation, as no piece follows it.
            if (i != length - 1)
                indent (level);
        }
    }
    return text;
}

std::string ByteBuffer::ToIndentedText() const
{
    int level = 0;
    return ToIndentedText (level);
}
