/*
 * Writes the default scripts into the user's script folder and compares the files with the
 * built-in list, then edits one to show that a plain write keeps it and an overwriting write
 * restores it.
 */
#include "app/MidiMachineScripts.h"
#include "app/UserDataFolder.h"
#include "modules/framework/TemporaryHomeEnvironment.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace
{
juce::File ScriptFolder() { return juce::File(juce::String::fromUTF8(GetUserDataFolder("MIDIMachines").c_str())); }
juce::File Script(const juce::String& name) { return ScriptFolder().getChildFile(name + ".lua"); }
} // namespace

TEST(MidiMachineScripts, WritesTheFourteenKeepsExistingAndOverwriteReplaces)
{
    // Files left from an earlier run would be kept by the write below, so the folder has to start
    // out empty.
    ScriptFolder().deleteRecursively();
    const auto& scripts = DefaultMidiMachineScripts();
    ASSERT_EQ(scripts.size(), 14u);
    WriteDefaultMidiMachineScripts(false);

    int helpers = 0;
    for (const auto& script : scripts)
    {
        const auto text = Script(script.name).loadFileAsString();
        EXPECT_EQ(text, juce::String(script.text)) << script.name;
        const bool helper = juce::String(script.name).startsWith("Helpers/");
        helpers += helper ? 1 : 0;
        // Every script but the helpers describes itself when it starts.
        EXPECT_EQ(text.contains("function start()") && text.contains("description("), ! helper) << script.name;
    }
    EXPECT_EQ(helpers, 2);
    // Counting on disk as well shows that the slash in a script's name becomes a real subfolder.
    EXPECT_EQ(ScriptFolder().getChildFile("Helpers").getNumberOfChildFiles(juce::File::findFiles), 2);
    EXPECT_TRUE(Script("Helpers/Scales").loadFileAsString().contains("\"Lydian Dominant\""));

    ASSERT_TRUE(Script("Harmonizer").replaceWithText("-- mine"));
    WriteDefaultMidiMachineScripts(false);
    EXPECT_EQ(Script("Harmonizer").loadFileAsString(), "-- mine");
    WriteDefaultMidiMachineScripts(true);
    EXPECT_NE(Script("Harmonizer").loadFileAsString(), "-- mine");
    EXPECT_TRUE(Script("Harmonizer").loadFileAsString().contains("require \"Helpers/Chords\""));
    ScriptFolder().deleteRecursively();
}
