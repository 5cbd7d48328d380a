#pragma once
// A rack a user built and a host saved: the tracker, a chain of Transpose, Test Synth and MIDI
// Output, a knob turned to 0.37 and a cable from the keyboard to the transpose switch. None of it
// is what a fresh instance starts with.

#include <string>

namespace restored_rack
{
inline constexpr const char* kName = "Song";

inline const std::string& Text()
{
    static const std::string text = "\"Song\" : Patch\n{\n"
                                    "   host 34 : Patch Settings\n   {\n   }\n"
                                    "   host 1 : Strandel 3\n   {\n   }\n"
                                    "   host 5 : Chain\n   {\n   }\n"
                                    "   host 6 : Transpose\n   {\n"
                                    "      cents : 0.37\n"
                                    "      switch : Cable\n      {\n         host : 33\n         parameter : 0\n      }\n"
                                    "   }\n"
                                    "   host 7 : Test Synth\n   {\n   }\n"
                                    "   host 11 : MIDI Output\n   {\n   }\n"
                                    "   host 33 : Keyboard\n   {\n   }\n"
                                    "}";
    return text;
}

// True when a saved patch text is this rack: its modules in their slots, the knob and the cable.
inline bool Holds(const std::string& saved)
{
    for (const char* part : { "host 1 : Strandel 3", "host 5 : Chain", "host 6 : Transpose", "host 7 : Test Synth",
                              "host 11 : MIDI Output", "cents : 0.37", "switch : Cable", "host : 33" })
        if (saved.find(part) == std::string::npos)
            return false;
    return true;
}
} // namespace restored_rack
