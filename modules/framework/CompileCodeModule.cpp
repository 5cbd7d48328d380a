/*
 * Turns a module source into a loaded library, compiling it when needed. CompileCodeModule checks
 * the path, maps a library back to its source where one exists, works out the stamped file name in
 * the Temp folder and compiles if that file is absent; Load then opens it and looks up the entry
 * points. Loaded libraries are kept by full path in one map behind a mutex, so a second request
 * for the same path gets the same record. Failures come back as null with a text in error.
 */
#include "modules/framework/CompileCodeModule.h"

#include "app/UserDataFolder.h"
#include "modules/framework/CompilerRun.h"
#include "modules/framework/ModuleFactory.h"

#include <map>
#include <memory>
#include <mutex>

// The position is the index into entryPoints. Construct must stay first, because Load refuses a
// library whose entry 0 is missing.
const char* const CodeModuleLibrary::kEntryPointNames[kNumEntryPoints] = {
    "Construct", "Destroy", "Prepare", "GenerateWaveform", "PrepareResynth", "ProcessVoice", "ProcessTransient",
    "ProcessFrame", "ProcessEq", "ProcessSample", "ProcessResynth", "ProcessResynthInputSample",
    "ProcessResynthInput", "ProcessResynthVoice", "ProcessResynthOutput", "GetParameterName", "GetParameterValue",
    "GetParameterText", "SetParameterValue", "GetNumPrograms", "GetProgramName", "SetCurrentProgram",
    "GetEditorWidth", "CreateEditor", "Paint",
};

namespace
{
struct LoadedLibrary
{
    juce::DynamicLibrary library;
    CodeModuleLibrary record;
};

std::mutex& LoadedLock()
{
    static std::mutex lock;
    return lock;
}

// Libraries stay loaded until the process ends: code may still run from them.
std::map<juce::String, std::unique_ptr<LoadedLibrary>>& Loaded()
{
    // On the heap and not deleted: a static map would be destroyed at exit, and its DynamicLibrary
    // objects would close their libraries then.
    static auto* loaded = new std::map<juce::String, std::unique_ptr<LoadedLibrary>>();
    return *loaded;
}

bool IsLibrary(const juce::File& file)
{
    return file.hasFileExtension(".so") || file.hasFileExtension(".dll") || file.hasFileExtension(".dylib");
}

// The file the text's last "#include" names between double quotes; relative names count from
// the source's folder. An empty file when there is none.
juce::File IncludedFile(const juce::File& source)
{
    const juce::String text = source.loadFileAsString();
    const int last = text.lastIndexOf("#include");
    const juce::String tail = last >= 0 ? text.substring(last) : text;
    const int open = tail.indexOfChar('"');
    const int close = open >= 0 ? tail.indexOfChar(open + 1, '"') : -1;
    if (close < 0)
        return {};
    const juce::String name = tail.substring(open + 1, close);
    if (name.isEmpty())
        return {};
    return juce::File::isAbsolutePath(name) ? juce::File(name) : source.getParentDirectory().getChildFile(name);
}

const CodeModuleLibrary* Load(const juce::File& file, std::string& error)
{
    // The lock is held across the opening too, so two callers asking for the same path cannot both
    // load it.
    const std::lock_guard<std::mutex> l(LoadedLock());
    const juce::String key = file.getFullPathName();
    if (const auto found = Loaded().find(key); found != Loaded().end())
        return &found->second->record;
    auto loaded = std::make_unique<LoadedLibrary>();
    if (!loaded->library.open(key))
    {
        error = "Could not load " + key.toStdString();
        return nullptr;
    }
    loaded->record.file = file;
    // Entry points other than Construct may stay null in the record, so a caller must check one
    // before calling it.
    for (int i = 0; i < CodeModuleLibrary::kNumEntryPoints; ++i)
        loaded->record.entryPoints[i] = loaded->library.getFunction(CodeModuleLibrary::kEntryPointNames[i]);
    if (loaded->record.entryPoints[0] == nullptr)
    {
        loaded->library.close();
        error = "No Construct in " + key.toStdString();
        return nullptr;
    }
    return &Loaded().emplace(key, std::move(loaded)).first->second->record;
}

// Whether a Temp file is one this source's compiles made: its stem, a stamp, one extension
// ("Echo.1234.so"), so "EchoBox.9.so" and "Echo.Box.9.so" belong to other modules.
bool IsOwnTemporaryFile(const juce::String& stem, const juce::String& fileName)
{
    if (!fileName.startsWith(stem + "."))
        return false;
    const juce::String rest = fileName.substring(stem.length() + 1);
    const juce::String stamp = rest.upToFirstOccurrenceOf(".", false, false);
    const juce::String extension = rest.fromFirstOccurrenceOf(".", false, false);
    // containsOnly is true for an empty text, hence the separate check that there is a stamp.
    return stamp.isNotEmpty() && stamp.containsOnly("0123456789") && extension.isNotEmpty()
           && !extension.containsChar('.');
}

// Compiles source into library; an error text, empty when the library was made.
std::string Compile(const juce::File& source, const juce::File& library)
{
    const juce::String stem = source.getFileNameWithoutExtension();
    // The pattern also matches files of other modules, so each name is checked before it is
    // deleted.
    for (const auto& old : library.getParentDirectory().findChildFiles(juce::File::findFiles, false, stem + ".*"))
        if (IsOwnTemporaryFile(stem, old.getFileName()))
            old.deleteFile();

    const juce::File options = juce::File(juce::String(GetUserDataFolder("Modules"))).getChildFile("compiler.txt");
    juce::StringArray lines;
    options.readLines(lines);
    lines.trim();
    lines.removeEmptyStrings();
    // The first line names the compiler and the rest are its arguments, of which at least one is
    // needed. The lines "/usr/bin/c++" and "-shared" give: c++, the source, -shared, -o, the
    // library.
    if (lines.size() < 2)
        return "No compiler options in " + options.getFullPathName().toStdString();

    const juce::String program = lines[0];
    if (!juce::File::isAbsolutePath(program) || !juce::File(program).existsAsFile())
        return "Compiler not found at " + program.toStdString();
    juce::StringArray arguments { program, source.getFullPathName() };
    for (int i = 1; i < lines.size(); ++i)
        arguments.add(lines[i]);
    arguments.add("-o");
    arguments.add(library.getFullPathName());

    std::string output;
    switch (RunCompiler(arguments, kCodeModuleCompileTimeoutMs, output))
    {
        case CompilerRunResult::notStarted:
            return "Compiler not found at " + program.toStdString();
        case CompilerRunResult::timedOut:
            return "Compiler timed out on " + source.getFullPathName().toStdString();
        case CompilerRunResult::finished:
            break;
    }
    const juce::String said = juce::String(output).trim();
    // The result is judged by the printed text and the file, not by an exit status: a lower-case
    // "error" anywhere counts as failure, and other output is dropped when the library exists.
    if (said.contains("error"))
        return said.toStdString();
    if (!library.existsAsFile())
        return "No library was built from " + source.getFullPathName().toStdString();
    return {};
}
}

juce::File CodeModuleLibraryFile(const juce::File& source)
{
    const juce::Time changed = IncludedFile(source).getLastModificationTime();
    // An included file changed at 14:05:30 gives 30 * 60 + 5 = 1805, so Echo.cpp maps to
    // Temp/Echo.1805.so. The stamp follows the included file, not the source itself, and lies
    // between 0 and 3599.
    const int stamp = changed.getSeconds() * 60 + changed.getMinutes();
    return source.getParentDirectory().getChildFile("Temp").getChildFile(
        source.getFileNameWithoutExtension() + "." + juce::String(stamp) + ".so");
}

const CodeModuleLibrary* CompileCodeModule(const juce::File& file, std::string& error)
{
    const juce::String path = file.getFullPathName();
    // Checked before anything is read, compiled or loaded.
    if (!IsModuleLibraryAllowed(path))
    {
        error = "Not in the module folder: " + path.toStdString();
        return nullptr;
    }
    if (IsLibrary(file))
    {
        // Temp/Echo.1805.so leads to Echo.cpp one folder up. If that exists it is asked for
        // instead, so that the library with the current stamp is loaded; the recursion ends there,
        // since a .cpp file is no library.
        const juce::String name = file.getFileNameWithoutExtension();
        const int dot = name.lastIndexOfChar('.');
        const juce::File source = file.getParentDirectory().getParentDirectory().getChildFile(
            (dot >= 0 ? name.substring(0, dot) : name) + ".cpp");
        if (source.existsAsFile())
            return CompileCodeModule(source, error);
        return Load(file, error);
    }
    if (!file.hasFileExtension(".cpp"))
    {
        error = "Not a module source: " + path.toStdString();
        return nullptr;
    }
    if (!file.existsAsFile())
    {
        error = "Could not read " + path.toStdString();
        return nullptr;
    }

    const juce::File library = CodeModuleLibraryFile(file);
    library.getParentDirectory().createDirectory();
    // The stamp is part of the name, so a file that exists is taken as the build for it and is not
    // compiled again.
    if (!library.existsAsFile())
    {
        error = Compile(file, library);
        if (!error.empty())
            return nullptr;
    }
    return Load(library, error);
}
