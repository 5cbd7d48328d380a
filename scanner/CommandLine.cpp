#include "scanner/CommandLine.h"

#include "app/UserDataFolder.h"

namespace
{
void PrintLine(juce::OutputStream& out, const juce::String& text)
{
    out << text << "\n";
    out.flush();
}

// Without a probing scanner: a clean empties the result folder; a scan has nothing to probe.
void ScreenResultFolder(const std::string& argument, juce::OutputStream& out)
{
    const bool clean = argument == "clean";
    if (clean)
    {
        const juce::File plugins(juce::String(GetUserDataFolder("Plugins")));
        juce::String report = "Cleaned all plugins. Please scan now.";
        if (!plugins.deleteRecursively())
            report = "Error: could not delete plugins directory";
        else if (!juce::File(juce::String(GetUserDataFolder("Plugins"))).isDirectory())
            report = "Error creating plugins directory!";
        PrintLine(out, report);
        return;
    }
    PrintLine(out, "Attempting to open and validate these plugins...");
}

CommandLineScanRunner& Runner()
{
    static CommandLineScanRunner runner = ScreenResultFolder;
    return runner;
}
} // namespace

void SetCommandLineScanRunner(CommandLineScanRunner runner)
{
    Runner() = runner ? std::move(runner) : CommandLineScanRunner(ScreenResultFolder);
}

void RunCommandLineScan(const std::string& argument, juce::OutputStream& out)
{
    Runner()(argument, out);
}

bool HandleCommandLine(const juce::StringArray& arguments, juce::OutputStream& out, int& exitCode)
{
    exitCode = 0;
    if (arguments.isEmpty())
        return false;
    PrintLine(out, "\n\n");
    const auto& command = arguments[0];
    if (command.equalsIgnoreCase("scan"))
    {
        std::string folder;
        if (arguments.size() > 1)
        {
            const auto chosen = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[1]);
            if (!chosen.isDirectory())
            {
                out << "Folder not found: " << chosen.getFullPathName() << "\n";
                out.flush();
                exitCode = 1;
                return true;
            }
            folder = chosen.getFullPathName().toStdString();
        }
        RunCommandLineScan(folder, out);
        PrintLine(out, "Scan complete!\n");
    }
    else if (command.equalsIgnoreCase("clean"))
        RunCommandLineScan("clean", out);
    else
    {
        PrintLine(out, "Strandel 3, command line usage:");
        PrintLine(out, "   clean");
        PrintLine(out, "   scan [\"custom folder\"]\n");
        exitCode = 2;
    }
    return true;
}
