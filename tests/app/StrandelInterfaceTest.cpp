/*
 * Checks a whole interface object from outside: what it reads from preference files when it is
 * made, what it writes and logs when it ends, and how notices from the audio side reach the log
 * and the message display. The fixture tests put a text file into the Preferences folder, build an
 * interface and read its settings back. Product identity, the noise gate default and the crash log
 * pointer are shared by the whole process, so the order in which interfaces are made and ended
 * matters. Timer work is called directly rather than waited for.
 */
#include "app/InterfaceCommand.h"
#include "engine/AudioNoticeCodes.h"
#include "modules/framework/TemporaryHomeEnvironment.h"

#include "app/HostIdentity.h"
#include "app/St2AudioProcessor.h"
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "modules/framework/OpatchSettingsTable.h"

#include <gtest/gtest.h>

#include <algorithm>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace strandel_interface_test
{

namespace
{
juce::File DataFolder() { return juce::File(juce::String::fromUTF8(GetUserDataFolder().c_str())); }
juce::File PreferenceFile(const char* name) { return DataFolder().getChildFile("Preferences").getChildFile(name); }

std::unique_ptr<StrandelInterface> MakeInterface(const juce::String& product = "Strandel", int wrapper = 6)
{
    return std::make_unique<StrandelInterface>(product, "3.0.50", false, wrapper, "", 0, "");
}

// Each test starts without preference files.
struct InterfaceFixture : ::testing::Test
{
    // An interface writes its main file as it ends, so tests outside this fixture may leave files
    // too. The call also removes a plain file at that path, as one test below leaves behind.
    void SetUp() override { DataFolder().getChildFile("Preferences").deleteRecursively(); }
    void TearDown() override { DataFolder().getChildFile("Preferences").deleteRecursively(); }

    static void Write(const char* name, const juce::String& text)
    {
        ASSERT_TRUE(PreferenceFile(name).getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(PreferenceFile(name).replaceWithText(text));
    }
};
} // namespace

TEST_F(InterfaceFixture, StartsAndEndsInOrderInItsLogFile)
{
    const auto file = DataFolder().getChildFile("Strandel Log Standalone.txt");
    // An old log could hold the same lines and satisfy the search below.
    file.deleteFile();
    // Made and ended at once, so that the stopping and destroying lines are in the file before it
    // is read.
    MakeInterface().reset();
    ASSERT_TRUE(file.existsAsFile());
    const auto text = file.loadFileAsString();
    const char* const lines[] = { "Strandel 3.0.50 -  64-bit", "Log file: " , "Strandel 3.0.50",
                                  "User Directory: ", "Setup Voderir Engine", "Stopping Voderir Engine",
                                  "Destroying Voderir Engine", "Destroying audio system", "Destroying interface" };
    // Each search starts after the previous match, which checks order as well as presence.
    // "Strandel 3.0.50" also begins the first line, so the third entry needs a second occurrence
    // further down.
    int at = 0;
    for (const char* line : lines)
    {
        const int found = text.indexOf(at, line);
        ASSERT_GE(found, 0) << line << " after " << at << "\n" << text;
        at = found + int(std::strlen(line));
    }
    EXPECT_TRUE(text.contains("Log file: " + file.getFullPathName()));
    EXPECT_TRUE(text.contains("User Directory: " + DataFolder().getFullPathName()));
}

TEST_F(InterfaceFixture, MainPreferencesAreReadAndWrittenBackByteForByte)
{
    // Gain is stored on a scale of 20, so 14 reads as 14 / 20 = 0.7, while the gate is taken as it
    // stands. The mode entry is absent from the text expected back below.
    Write("strandel 3.txt", "strandel 3 : Strandel 3\n{\n  input gain : 14\n  gate : 0.20\n  mode : 3\n"
                            "  threading : multithreading\n}\n");
    auto itf = MakeInterface();
    EXPECT_FLOAT_EQ(itf->GetModuleAPI().GetInputGain(), 0.7f);
    EXPECT_FLOAT_EQ(itf->GetModuleAPI().GetGate(), 0.2f);
    EXPECT_EQ(itf->GetSetting("threading"), "multithreading");
    // Ending the interface is what writes the main file, so it has to go before the file is
    // loaded.
    itf.reset();
    juce::MemoryBlock written;
    ASSERT_TRUE(PreferenceFile("strandel 3.txt").loadFileAsData(written));
    // The indenter follows every line inside the block with its level's indentation.
    EXPECT_EQ(written.toString(), "strandel 3 : Strandel 3\r\n{   \r\n   input gain : 14   \r\n   gate : 0.20   \r\n"
                                  "   threading : multithreading   \r\n}\r\n");

    // Read back, the same three values.
    itf = MakeInterface();
    EXPECT_FLOAT_EQ(itf->GetModuleAPI().GetInputGain(), 0.7f);
    EXPECT_FLOAT_EQ(itf->GetModuleAPI().GetGate(), 0.2f);
    EXPECT_EQ(itf->GetSetting("threading"), "multithreading");
}

TEST_F(InterfaceFixture, InputGainAndGateValues)
{
    struct Case { const char* gain; const char* gate; float expectedGain, expectedGate; };
    // A gain of 40 would be 40 / 20 = 2 and is held to 1, and -5 is held to 0. Text, a list or a
    // block in place of a number gives 0, for the gate as well, which then loses its default of
    // 0.14. The overflowing gate 1e999 also becomes 0.
    const Case cases[] = {
        { "40", "0.3", 1.0f, 0.3f }, { "-5", "0.1", 0.0f, 0.1f }, { "abc", "abc", 0.0f, 0.0f },
        { "99999999999999999999", "1e999", 1.0f, 0.0f }, { "[1, 2]", "{ x : 1 }", 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Write("strandel 3.txt", juce::String("s : S\n{\n input gain : ") + c.gain + "\n gate : " + c.gate + "\n}\n");
        auto itf = MakeInterface();
        EXPECT_FLOAT_EQ(itf->GetModuleAPI().GetInputGain(), c.expectedGain) << c.gain;
        EXPECT_FLOAT_EQ(itf->GetModuleAPI().GetGate(), c.expectedGate) << c.gate;
        EXPECT_EQ(itf->GetSetting("threading"), ""); // none written
    }
}

TEST_F(InterfaceFixture, StyleDirectoriesAndNetworkFiles)
{
    struct Case { const char* body; bool flat; float scale; };
    // Entries apply in file order. "depth : flat" loads a preset with scale 1, so 0.8 before it is
    // lost and 0.8 after it stays. A later depth replaces an earlier one, and a scale of 0.3
    // leaves 1.
    const Case cases[] = {
        { "scale : 0.8\n depth : flat", true, 1.0f }, // the preset sets the scale as well
        { "depth : flat\n scale : 0.8", true, 0.8f },
        { "scale : 0.3", false, 1.0f },
        { "depth : flat\n depth : default", false, 1.0f },
        { "depth : shiny\n scal : 2\n scales : 2", false, 1.0f }, // unknown value, names of other lengths
    };
    for (const auto& c : cases)
    {
        Write("style.txt", juce::String("Style : Style\n{\n ") + c.body + "\n}\n");
        auto itf = MakeInterface();
        EXPECT_EQ(itf->GetModuleAPI().GetStyle().flat, c.flat) << c.body;
        EXPECT_FLOAT_EQ(itf->GetModuleAPI().GetStyle().scale, c.scale) << c.body;
        EXPECT_FLOAT_EQ(itf->GetModuleAPI().GetStyle().labelColor, c.flat ? 0.4f : 0.65f) << c.body;
    }

    // The name of the root node is enough here; its type D plays no part. Quotes around a value
    // are dropped, and an entry with no value reads as an empty setting.
    Write("directories.txt", "Directories : D\n{\n samples : \"/data/samples\"\n empty\n}\n");
    Write("network.txt", "Server : S\n{\n name : anything\n}\n");
    {
        auto itf = MakeInterface();
        EXPECT_EQ(itf->GetSetting("samples"), "/data/samples");
        EXPECT_EQ(itf->GetSetting("empty"), "");
        EXPECT_TRUE(itf->IsRemoteDisplay());
    }
    EXPECT_FALSE(MakeInterface("Strandel Remote")->IsRemoteDisplay());
    Write("network.txt", "Client : S\n{\n name : anything\n}\n");
    EXPECT_FALSE(MakeInterface()->IsRemoteDisplay());
    Write("directories.txt", "directories : Directories\n{\n samples : \"/my banks\"\n bare : plain\n}\n");
    EXPECT_EQ(MakeInterface()->GetSetting("samples"), "/my banks");
    EXPECT_EQ(MakeInterface()->GetSetting("bare"), "plain");
    Write("directories.txt", "Folders : F\n{\n samples : x\n}\n");
    EXPECT_EQ(MakeInterface()->GetSetting("samples"), "");
    Write("style.txt", "style : Style\n{\n   depth : flat\n}\n");
    EXPECT_TRUE(MakeInterface()->GetModuleAPI().GetStyle().flat);
    // For the style file the type after the colon decides: same name, same entry, but type Other
    // is ignored.
    Write("style.txt", "style : Other\n{\n   depth : flat\n}\n");
    EXPECT_FALSE(MakeInterface()->GetModuleAPI().GetStyle().flat);
}

TEST_F(InterfaceFixture, BadPreferenceFilesLeaveTheDefaults)
{
    juce::MemoryBlock binary;
    juce::Random random(7);
    for (int i = 0; i < 4096; ++i)
        binary.append(&(const uint8_t&) uint8_t(random.nextInt(256)), 1);
    const juce::String deep = juce::String::repeatedString("a { ", 100000);
    // A valid text of about 10.8 million characters (900000 lines of 12). Whether the reader takes
    // or refuses it is left open, which is why the gate may be 0.5 or the default 0.14 below.
    const juce::String huge = "s : S\n{\n" + juce::String::repeatedString(" gate : 0.5\n", 900000) + "}\n";
    const juce::String inputs[] = { "", "{{{{", deep, huge, "\"unterminated", binary.toString() };
    for (const auto& input : inputs)
    {
        for (const char* name : { "strandel 3.txt", "style.txt", "directories.txt", "network.txt" })
            Write(name, input);
        auto itf = MakeInterface();
        EXPECT_EQ(itf->GetModuleAPI().GetInputGain(), 0.0f);
        EXPECT_TRUE(itf->GetModuleAPI().GetGate() == 0.14f || itf->GetModuleAPI().GetGate() == 0.5f);
        EXPECT_FALSE(itf->GetModuleAPI().GetStyle().flat);
        EXPECT_FALSE(itf->IsRemoteDisplay());
    }
}

TEST_F(InterfaceFixture, APreferencesFileInPlaceOfTheFolderIsReported)
{
    ASSERT_TRUE(DataFolder().getChildFile("Preferences").replaceWithText("not a folder"));
    auto itf = MakeInterface();
    EXPECT_TRUE(itf->GetLog().Contains("Error! No Preferences Folder"));
    EXPECT_FLOAT_EQ(itf->GetModuleAPI().GetGate(), 0.14f);
    itf.reset(); // the main file cannot be written either; ending still works
    EXPECT_TRUE(DataFolder().getChildFile("Preferences").existsAsFile());
}

TEST(HostIdentity, LastInstanceWinsAndAnyEndClearsTheCrashLog)
{
    // 20 sets the process-wide noise gate default to 0.4, so the 0.15 that follows must come from
    // making the interface.
    SetOpatchNoiseGateDefault(20);
    EXPECT_FLOAT_EQ(GetOpatchSettingDefault(0), 0.4f);
    auto first = MakeInterface("Corvane Cello");
    EXPECT_FLOAT_EQ(GetOpatchSettingDefault(0), 0.15f);
    EXPECT_EQ(GetHostIdentity().productNameWithoutSpaces, "CorvaneCello");
    EXPECT_EQ(GetHostIdentity().instrumentType, 30);
    auto second = MakeInterface("Strandel");
    EXPECT_EQ(GetHostIdentity().productName, "Strandel");
    EXPECT_EQ(GetHostIdentity().instrumentType, 10);
    EXPECT_EQ(GetVersion(), "3.0.50");
    EXPECT_FALSE(IsBetaBuild());
    EXPECT_EQ(GetVersionText(), "3.0.50");
    EXPECT_EQ(GetCrashLogInterface(), second.get());
    // The pointer is to the second interface, yet ending the first clears it: the end does not
    // compare the two.
    first.reset();
    EXPECT_EQ(GetCrashLogInterface(), nullptr);

    struct Case { const char* version; bool beta; const char* shown; };
    // Either the flag or the word beta in the version, in lower or upper case, moves the last
    // number behind BETA. Only the word itself is cut out, so the space before it in "3.0.50 BETA"
    // survives at the end of the result.
    const Case cases[] = { { "3.0.50", true, "3.0  BETA 50" }, { "3.0.50", false, "3.0.50" },
                           { "3.0.50beta", false, "3.0  BETA 50" }, { "3.0.50 BETA", false, "3.0  BETA 50 " } };
    for (const auto& c : cases)
        EXPECT_EQ(VersionText(c.version, c.beta), c.shown) << c.version;
}

TEST(OpatchSettings, LookupsByIdAndFallbacks)
{
    // The noise gate default is shared by the process and other tests change it; 10 brings back
    // the 0.15 of the first row.
    SetOpatchNoiseGateDefault(10);
    struct Case { int id; const char* name; float value; int minimum, maximum; int steps; float normalised; };
    // The last column is (value - minimum) / (maximum - minimum): pitch bend gives (2 - 1) / (12 -
    // 1) = 1/11 and velocity curve (0 + 2) / 4 = 0.5. Tuning has an empty range, 0 to 0, and must
    // give 0 without a division. Ids 17 and -1 share one fallback entry.
    const Case cases[] = {
        { 0, "noise gate", 0.15f, 0, 1, 0, 0.15f },       { 1, "polyphony", 6.0f, 1, 6, 6, 1.0f },
        { 15, "tuning", 0.0f, 0, 0, 0, 0.0f },            { 5, "velocity curve", 0.0f, -2, 2, 0, 0.5f },
        { 7, "pitch bend range", 2.0f, 1, 12, 2, 1.0f / 11.0f }, { 9, "legato", 0.0f, 0, 1000, 0, 0.0f },
        { 16, "master mix type", 0.0f, 0, 2, 0, 0.0f },   { 14, "master gain", 1.0f, 0, 2, 1, 0.5f },
        { 17, "Undefined", 0.0f, 0, 1, 0, 0.0f },         { -1, "Undefined", 0.0f, 0, 1, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetOpatchSettingName(c.id), c.name) << c.id;
        EXPECT_FLOAT_EQ(GetOpatchSettingDefault(c.id), c.value) << c.id;
        EXPECT_EQ(GetOpatchSettingRange(c.id), std::make_pair(c.minimum, c.maximum)) << c.id;
        EXPECT_EQ(GetOpatchSettingSteps(c.id), c.steps) << c.id;
        EXPECT_FLOAT_EQ(GetOpatchSettingNormalised(c.id), c.normalised) << c.id;
    }
}

TEST(InterfaceTimer, TheFirstTickReadsThePluginListsWithoutAScanOrARestore)
{
    auto itf = MakeInterface("Strandel", int(juce::AudioProcessor::wrapperType_VST3));
    const auto names = [&](int list) {
        std::vector<juce::String> found;
        for (const auto& d : itf->GetEngine().GetPluginList(list).getTypes())
            found.push_back(d.name);
        return found;
    };
    const auto holds = [](const std::vector<juce::String>& list, const char* name) {
        return std::find(list.begin(), list.end(), juce::String(name)) != list.end();
    };
    EXPECT_TRUE(names(2).empty()) << "nothing is read before the interface runs";
    // A single tick called by hand has to fill all three lists: 0 with instruments, 1 with effects
    // and 2 with the note plugins named below.
    itf->RunTimerTick();
    for (const char* note : { "Gain", "XY Pad", "Chord Wheel", "MIDI Troubleshooter" })
        EXPECT_TRUE(holds(names(2), note)) << note;
    for (const char* effect : { "Clean Drive", "Tube Amp", "Flanger", "Chorus", "VA Ladder", "ZAVE Filter" })
        EXPECT_TRUE(holds(names(1), effect)) << effect;
    EXPECT_TRUE(holds(names(0), "Test Synth"));
    EXPECT_EQ(itf->GetInstrumentCount(), itf->GetEngine().GetPluginList(0).getNumTypes());
}

TEST(InterfaceTimer, DroppedReverbTailsAndMidiOutputAreShownWithTheirCountsOncePerKind)
{
    auto itf = MakeInterface();
    auto& queue = itf->GetEngine().GetNoticeQueue();
    const std::string tails = "Warning: Reverb tails dropped (the machine is too busy to compute them in time): ";
    // Two notices of one kind in a single service: the message shows the latest count, 9, while
    // the line with 4 is still logged.
    RaiseAudioNotice(queue, AudioNoticeCode::reverbTailLate, 4);
    RaiseAudioNotice(queue, AudioNoticeCode::reverbTailLate, 9);
    itf->ServiceRealTimeRequests();
    EXPECT_EQ(itf->GetModuleAPI().TakeMessage(), tails + "9");
    EXPECT_TRUE(itf->GetLog().Contains(tails + "4"));

    RaiseAudioNotice(queue, AudioNoticeCode::reverbTailLate, 12);
    itf->ServiceRealTimeRequests();
    EXPECT_EQ(itf->GetModuleAPI().TakeMessage(), "") << "the same kind again within ten seconds";
    EXPECT_TRUE(itf->GetLog().Contains(tails + "12"));

    // The waiting time is kept per kind, so a first notice of another kind is shown at once.
    RaiseAudioNotice(queue, AudioNoticeCode::midiOutputDropped, 6);
    itf->ServiceRealTimeRequests();
    EXPECT_EQ(itf->GetModuleAPI().TakeMessage(), "Warning: MIDI output events dropped (queue full): 6");
}

TEST(InterfaceTimer, TurnsTheAudioThreadsNoticesIntoMessagesAndLines)
{
    auto itf = MakeInterface();
    auto& queue = itf->GetEngine().GetNoticeQueue();
    queue.Push(AudioNotice::Kind::message, "Error: Too high buffersize!");
    queue.Push(AudioNotice::Kind::logLine, "a line from the block");
    RaiseAudioNotice(queue, AudioNoticeCode::inputFileUnderrun, 3);
    RaiseAudioNotice(queue, AudioNoticeCode::bufferSizeMismatch);
    {
        // A line logged inside a block waits for the timer instead of touching the file.
        const InterfaceLog::RealTimeScope realTime(itf->GetLog());
        itf->Log("inside the block");
        itf->GetModuleAPI().ShowMessage("shown later");
    }
    // Leaving the scope does not write what was held back; the service call below does.
    EXPECT_FALSE(itf->GetLog().Contains("inside the block"));
    EXPECT_EQ(itf->GetModuleAPI().TakeMessage(), "");
    itf->ServiceRealTimeRequests();
    EXPECT_TRUE(itf->GetLog().Contains("a line from the block"));
    EXPECT_TRUE(itf->GetLog().Contains("inside the block"));
    EXPECT_TRUE(itf->GetLog().Contains("Warning: Input file frames not decoded in time: 3"));
    // Several messages came up, and the one left to take is the one shown from inside the block,
    // not the queued buffer size error.
    EXPECT_EQ(itf->GetModuleAPI().TakeMessage(), "shown later");
}
} // namespace strandel_interface_test
