#pragma once
// The one growable byte array of the program: binary formats (archives, module state, draw
// command lists), the tree-text writer (NUL-separated pieces turned into indented text) and plain
// byte storage. Plain C++ on purpose: the sanitizer build compiles it without JUCE.

#include <cstdint>
#include <string>

class ByteBuffer
{
public:
    static constexpr int initialCapacity = 64;

    ByteBuffer();
    ByteBuffer (const ByteBuffer& other);
    ByteBuffer& operator= (const ByteBuffer& other);
    ~ByteBuffer();

    // Storage. Extend grows the capacity by exactly n, Grow doubles it; both keep the bytes.
    bool Extend (int n);
    bool Grow();
    bool HasRoom (int n) const { return n + length < capacity; }
    void Clear() { length = 0; }
    int RemoveLast (int n);

    int GetLength() const { return length; }
    int GetCapacity() const { return capacity; }
    uint8_t* GetData() { return data; }
    const uint8_t* GetData() const { return data; }
    // Exactly the bytes in use, NULs included.
    std::string ToString() const;

    // Binary appends: little-endian unless the name says otherwise.
    void AppendByte (uint8_t b);
    void AppendUInt16BE (int v);  // clamped to 0..65535, high byte first
    void AppendInt32 (int32_t v);
    void AppendFloat (float f);
    void AppendInt64 (int64_t v);
    void AppendInt32Array (const int32_t* values, int n);
    void AppendBytes (const void* bytes, int n);
    void AppendBlock (const ByteBuffer& other);   // int32 length, then the bytes
    void AppendBuffer (const ByteBuffer& other);  // the bytes alone

    // Text appends. Every value piece ends with a NUL, which the indenter turns into indentation.
    void AppendString (const char* s);
    void AppendChars (const char* s);
    void AppendIntText (int v);
    void AppendPaddedInt (int v, int width);
    void AppendFloatText (double x, bool newline);
    // The key is taken verbatim, separator included ("gate : ").
    void AppendKeyInt (const char* key, int v, bool newline);
    void AppendKeyFloat (const char* key, double x, bool newline);
    void AppendKeyString (const char* key, const char* text, bool newline);
    // The text between double quotes, in the form QuotableText gives it.
    void AppendKeyQuoted (const char* key, const std::string& text, bool newline);

    // Patch text has no escape inside quotes: a quote becomes an apostrophe and a control
    // character a space, so that the text reads back (in this form) instead of breaking the file.
    static std::string QuotableText (const std::string& text);
    // Whether the text goes between quotes unchanged (a path that must stay exact).
    static bool IsQuotable (const std::string& text);

    // The NUL-separated pieces as text: three spaces per brace level. `level` is the starting
    // level and receives the final one.
    std::string ToIndentedText (int& level) const;
    std::string ToIndentedText() const;

private:
    void Reallocate (int newCapacity);
    void ReserveForText (int textLength);
    void AppendRaw (const void* bytes, int n);

    uint8_t* data;
    int32_t length;
    int32_t capacity;
};

// A path is kept exact in patch text, so one that cannot go between quotes is refused when it is
// chosen: the message saying so, or empty when the path can be stored.
std::string UnquotablePathMessage (const std::string& path);
