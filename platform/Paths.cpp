/*
 * Splits and classifies stored paths by their text alone, without touching the file system.
 */
#include "platform/Paths.h"

namespace strandel::paths
{
bool IsAbsolutePath(std::string_view path) noexcept
{
    // "C:\a" and "C:a" both count as absolute.
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 1 && path[1] == ':');
}

bool IsLocalAbsolutePath(std::string_view path) noexcept { return !path.empty() && path[0] == '/'; }

std::string_view FileName(std::string_view path) noexcept
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FileNameWithoutExtension(std::string_view path) noexcept
{
    const auto name = FileName(path);
    const auto dot = name.find_last_of('.');
    // "a.tar.gz" gives "a.tar", and ".profile" stays whole.
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}
}
