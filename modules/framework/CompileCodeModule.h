#pragma once
// Builds a C++ module source into a library with the compiler that the data folder's
// "Modules/compiler.txt" names (line 1 the program, every further line one argument), and loads
// it. Sources and libraries are taken only from the data folder's "Modules" or from a file the
// user chose (AllowModuleLibrary): compiling runs native code.

#include <juce_core/juce_core.h>

#include <string>

// A loaded module library and the entry points it exports (null where it has none).
struct CodeModuleLibrary
{
    static constexpr int kNumEntryPoints = 25;
    static const char* const kEntryPointNames[kNumEntryPoints]; // "Construct" first

    juce::File file;
    void* entryPoints[kNumEntryPoints] = {};
};

// file: a ".cpp" source, or a library (".so", ".dll", ".dylib") that stands for the source it was
// built from (the source beside its "Temp" folder, named before the library's last '.').
// A library that exports "Construct" stays loaded for the rest of the process and later calls
// for it get the same record. Null, with error saying why, when no library is loaded.
const CodeModuleLibrary* CompileCodeModule(const juce::File& file, std::string& error);

// The library a source compiles to: "Temp" beside it, the source's name, '.', then
// seconds · 60 + minutes (local time) of the last change of the file the source's last
// "#include" names in double quotes, then ".so".
juce::File CodeModuleLibraryFile(const juce::File& source);

constexpr int kCodeModuleCompileTimeoutMs = 5000;
