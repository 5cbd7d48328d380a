#pragma once

#include <string>

// The per-user data folder ("Velmora" in the user application data folder) and its sub-folders.
// The folder's path is found once per process; every call creates what is missing of the asked
// sub-folder ("Patches/Strandel 3/Factory" creates all three levels). A folder that cannot be
// created is still returned: the caller's file operations then fail on their own terms.
std::string GetUserDataFolder(std::string subFolder = {});

// Writes the folder's "readme.txt" note when it is missing. True when the note can be read
// afterwards, i.e. the data folder is usable.
bool WriteUserDataReadme();

// The note's text, as it is written.
extern const char* const userDataReadmeText;
