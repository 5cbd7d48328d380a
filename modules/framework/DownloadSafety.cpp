/*
 * Decides by text alone whether a download's address, target folder, file name and pack entries
 * are acceptable; nothing here touches the disk or the network. An address is taken apart from the
 * left: scheme, authority, then host and port through SplitHost, and plain http passes only for a
 * loopback host. Folders and pack entries share EveryLevel, which treats '/' and '\\' alike on
 * each platform. FileNameOf only extracts a name, so its result still has to go through
 * IsAllowedFileName.
 */
#include "modules/framework/DownloadSafety.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace strandel::downloads
{
namespace
{
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // The size test must come first, because std::equal reads as many characters of text as prefix
    // has. The casts are needed because std::tolower is undefined for negative char values.
    return text.size() >= prefix.size()
           && std::equal(prefix.begin(), prefix.end(), text.begin(),
                         [](char a, char b) { return std::tolower((unsigned char) a) == std::tolower((unsigned char) b); });
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithIgnoringCase(a, b); }

bool IsDigits(std::string_view text)
{
    return ! text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Four decimal octets of at most 255, the first 127.
bool IsLoopbackIPv4(std::string_view host)
{
    int octets = 0;
    while (true)
    {
        const auto dot = host.find('.');
        const auto part = host.substr(0, dot);
        // Checking for one to three digits first means std::stoi can neither throw nor overflow.
        if (! IsDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255)
            return false;
        if (octets == 0 && std::stoi(std::string(part)) != 127)
            return false;
        ++octets;
        if (dot == std::string_view::npos)
            return octets == 4;
        host.remove_prefix(dot + 1);
    }
}

// The host of authority (user part already refused), without port.
bool SplitHost(std::string_view authority, std::string_view& host)
{
    std::string_view port;
    // An IPv6 host contains colons itself, so its port is looked for only after the ']'. The
    // brackets stay in host, which is why the caller compares with "[::1]".
    if (! authority.empty() && authority.front() == '[')
    {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(0, close + 1);
        const auto rest = authority.substr(close + 1);
        if (! rest.empty() && (rest.front() != ':' || ! IsDigits(rest.substr(1))))
            return false;
        return true;
    }
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    // Everything after the first colon must be digits, so "localhost:" and "a:b:80" both fail.
    if (colon != std::string_view::npos && ! IsDigits(authority.substr(colon + 1)))
        return false;
    return ! host.empty();
}

// Calls visit for each level of a path split at '/' and '\\'; stops when visit says false.
template <typename Visit>
bool EveryLevel(std::string_view path, Visit visit)
{
    size_t start = 0;
    // The '<=' lets an empty path, or one ending in a separator, yield a last empty level: "a/"
    // visits "a" and then "".
    while (start <= path.size())
    {
        const auto end = path.find_first_of("/\\", start);
        const auto level = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (! visit(level))
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}
} // namespace

bool IsAllowedAddress(std::string_view url)
{
    // The cast keeps bytes from 0x80 up, which a signed char would make negative and so refuse
    // here.
    if (std::any_of(url.begin(), url.end(), [](char c) { return (unsigned char) c <= ' ' || c == 0x7f; }))
        return false;
    bool secure = false;
    if (StartsWithIgnoringCase(url, "https://"))
        secure = true;
    else if (! StartsWithIgnoringCase(url, "http://"))
        return false;
    url.remove_prefix(secure ? 8 : 7);
    const auto authority = url.substr(0, url.find_first_of("/?#"));
    // The real host follows the '@', so "localhost@other" would otherwise be split at the wrong
    // place.
    if (authority.find('@') != std::string_view::npos)
        return false;
    std::string_view host;
    if (! SplitHost(authority, host))
        return false;
    return secure || EqualsIgnoringCase(host, "localhost") || host == "[::1]" || IsLoopbackIPv4(host);
}

bool IsAllowedFolder(std::string_view folder)
{
    if (strandel::paths::IsAbsolutePath(folder) || (! folder.empty() && folder.front() == '~'))
        return false;
    // "./Modules" and "/Modules" inside the data folder are still "Modules".
    bool first = true;
    return EveryLevel(folder, [&first](std::string_view level) {
        if (level == "..")
            return false;
        if (level.empty() || level == ".")
            return true;
        // Only the first named level is compared, since empty and "." levels return before first
        // is cleared: "./Modules" is refused, "Packs/Modules" passes. An empty folder passes too.
        if (std::exchange(first, false))
            for (const char* closed : { "Modules", "Lua", "MIDIMachines", "Plugins" })
                if (EqualsIgnoringCase(level, closed))
                    return false;
        return true;
    });
}

std::string FileNameOf(std::string_view url)
{
    // The query goes first because it may hold slashes itself: "a/b.zip?x=c/d" gives "b.zip". An
    // address ending in '/' gives an empty name.
    url = url.substr(0, url.find_first_of("?#"));
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

bool IsAllowedFileName(std::string_view name)
{
    // A leading '~' is a home folder to the file layer, not a name in the target folder.
    return ! name.empty() && name != "." && name != ".." && name.front() != '~'
           && name.find_first_of("/\\:") == std::string_view::npos;
}

bool IsSafeEntryName(std::string_view name)
{
    if (name.empty() || strandel::paths::IsAbsolutePath(name) || name.find(':') != std::string_view::npos
        || name.front() == '~')
        return false;
    // Whole levels are compared, so "a..b" passes while "a\\..\\b" does not.
    return EveryLevel(name, [](std::string_view level) { return level != ".."; });
}
} // namespace strandel::downloads
