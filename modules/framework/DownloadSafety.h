#pragma once
// What a download may fetch and where it may land. Addresses come from the content server's own
// files, so each part is checked before anything is requested or written: only https (or plain
// http to this machine, for local servers), only data folders that hold no code, only plain file
// names, and pack entries that stay inside their folder.

#include <string>
#include <string_view>

namespace strandel::downloads
{
// https to any host, or http to a loopback host (127.0.0.0/8, "localhost", "[::1]"); no user
// part, no spaces or control characters.
bool IsAllowedAddress(std::string_view url);
// A relative data sub-folder without ".." or a leading '~' whose first level is not a folder of code or scripts
// ("Modules", "Lua", "MIDIMachines") or of plug-in scan results ("Plugins").
bool IsAllowedFolder(std::string_view folder);
// The text after the address's last '/', without its query or fragment.
std::string FileNameOf(std::string_view url);
// Not empty, not "." or "..", no leading '~' (a home folder to the file layer), no separator or ':'.
bool IsAllowedFileName(std::string_view name);
// A pack entry that names a path inside the pack's folder: relative, no ".." level, no drive, no
// leading '~'.
bool IsSafeEntryName(std::string_view name);
}
