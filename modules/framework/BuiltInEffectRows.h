#pragma once
// The built-in rows of the effects list, which the selector page counts to tell a scanned list
// from one that holds the built-ins alone.

#include <cstddef>

// Effects that are reached only through their rows, listed after "Delay".
inline constexpr const char* kRowOnlyEffects[] = { "Clean Drive", "Tube Amp", "Flanger", "Chorus", "VA Ladder",
                                                   "ZAVE Filter" };

// "Halvard Expressor", "DoridArav", "Cabinet", "Reverb", "Delay", the rows above, "Backing Track"
// and "...".
inline constexpr size_t kBuiltInEffectRows = 7 + sizeof(kRowOnlyEffects) / sizeof(kRowOnlyEffects[0]);
