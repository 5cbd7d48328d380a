#pragma once
#include <string>
#include <string_view>

// The program's one rule for stored paths, which may come from patches written on Windows:
// a path is absolute when it starts with '/' or '\\' or has ':' as its second character, and
// file names are split at both '/' and '\\'.
namespace strandel::paths
{
bool IsAbsolutePath(std::string_view path) noexcept;
// Absolute by the rule above and usable as a file path on this machine ('/'-rooted).
bool IsLocalAbsolutePath(std::string_view path) noexcept;
// The part after the last '/' or '\\'.
std::string_view FileName(std::string_view path) noexcept;
// FileName without its extension (a leading dot does not start an extension).
std::string_view FileNameWithoutExtension(std::string_view path) noexcept;
}
