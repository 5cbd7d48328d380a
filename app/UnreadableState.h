#pragma once
// A restored state that cannot be read is reported and kept: its bytes go once, unchanged, into
// the patch folder's "Recovered" sub-folder, the user is told which state and why, and until the
// rack changes the host's state is those bytes, so a session saved meanwhile loses nothing.

#include <cstddef>
#include <string>

class StrandelInterface;

// Why a restore failed, from the load's error: "the archive is damaged" and the like.
std::string UnreadableStateReason(bool archiveOpened, const std::string& loadError);

// Keeps bytes as the host's state and writes the recovered file; answers the message for the user
// (it names the file, when one could be written), which the load reports as its error.
std::string KeepUnreadableState(StrandelInterface& itf, const void* bytes, size_t size, const std::string& reason);
