/*
 * Keeps recent log text in a circular array, where start marks the oldest character and count the
 * number held; writers add at the far end and Read takes from start. The public methods take the
 * lock and the private ones rely on it being held, as the mutex is not recursive.
 */
#include "modules/framework/LogCharacterRing.h"

void LogCharacterRing::Append(char c) noexcept
{
    if (count == kMaxCharacters)
    {
        start = (start + 1) % kCapacity;
        --count;
    }
    // With start 99,998 and count 3 the slot is 100,001 % 100,000 = 1.
    characters[(start + count) % kCapacity] = c;
    ++count;
}

void LogCharacterRing::AppendText(const char* text, bool newline) noexcept
{
    if (text != nullptr)
        for (const char* p = text; *p != 0; ++p)
            Append(*p);
    if (newline)
        Append('\n');
}

void LogCharacterRing::Push(char c)
{
    const std::lock_guard<std::mutex> guard(lock);
    Append(c);
}

void LogCharacterRing::Push(const char* text, bool newline)
{
    const std::lock_guard<std::mutex> guard(lock);
    AppendText(text, newline);
}

bool LogCharacterRing::TryPush(const char* text, bool newline) noexcept
{
    std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
    if (! guard.owns_lock())
        return false;
    AppendText(text, newline);
    return true;
}

bool LogCharacterRing::Read(char& out)
{
    const std::lock_guard<std::mutex> guard(lock);
    if (count == 0)
        return false;
    out = characters[start];
    start = (start + 1) % kCapacity;
    --count;
    return true;
}

int LogCharacterRing::Size() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return count;
}
