/*
 * Drives a JuceAudioSystem through a real juce::AudioDeviceManager that is given a fake driver, so
 * no sound hardware is needed. The fake driver type creates fake devices, and both share one
 * record held by the fixture: a device writes into it what it was asked for and answers queries
 * from it. The tests change names, rate, buffer or channels through the system, then check the
 * record, the manager's setup or the system's own answers.
 */
#include "engine/JuceAudioSystem.h"

#include <gtest/gtest.h>

namespace
{
// What the last opened fake device was asked for.
struct Opened
{
    // The names are written when a device is constructed, the channels, rate and buffer when it is
    // opened.
    juce::String input, output;
    juce::BigInteger inputs, outputs;
    double rate = 0;
    int buffer = 0;
    double rateError = 0; // the device runs this far off the asked rate
    bool panelOpens = true;
    int panelShown = 0;
};

// Keeps its settings in the shared record, so a test can still read them after the manager has
// replaced the device.
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice(const juce::String& output, const juce::String& input, Opened& o)
        : AudioIODevice(output.isNotEmpty() ? output : input, "Fake"), opened(o)
    {
        opened.input = input;
        opened.output = output;
    }
    juce::StringArray getOutputChannelNames() override { return { "out 0", "out 1", "out 2", "out 3" }; }
    juce::StringArray getInputChannelNames() override { return { "in 0", "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }
    // Accepts every request as it comes; the empty string is JUCE's sign for success.
    juce::String open(const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int buffer) override
    {
        opened.inputs = ins;
        opened.outputs = outs;
        opened.rate = rate;
        opened.buffer = buffer;
        isOpen_ = true;
        return {};
    }
    void close() override { isOpen_ = false; }
    bool isOpen() override { return isOpen_; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return opened.buffer; }
    // The offset lets a test make the running rate differ from the requested one.
    double getCurrentSampleRate() override { return opened.rate + opened.rateError; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return opened.outputs; }
    juce::BigInteger getActiveInputChannels() const override { return opened.inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool hasControlPanel() const override { return true; }
    bool showControlPanel() override
    {
        // Counted before the result is known, so failed attempts count too.
        ++opened.panelShown;
        return opened.panelOpens;
    }

private:
    Opened& opened;
    bool isOpen_ = false;
};

class FakeType : public juce::AudioIODeviceType
{
public:
    FakeType(bool separate, Opened& o) : AudioIODeviceType("Fake"), separateDevices(separate), opened(o) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool inputs) const override
    {
        // "Both" and "Other" are in the two lists, while "In Only" and "Out Only" are in one each.
        // This lets the tests tell a name that fits both directions from one that fits a single
        // direction.
        return inputs ? juce::StringArray { "Both", "In Only", "Other" } : juce::StringArray { "Both", "Out Only", "Other" };
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool inputs) const override
    {
        // Looks up the names of the device created last, not those of the argument, which is
        // tested only for null. A name missing from the list also gives -1.
        return device == nullptr ? -1 : getDeviceNames(inputs).indexOf(inputs ? opened.input : opened.output);
    }
    bool hasSeparateInputsAndOutputs() const override { return separateDevices; }
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String& input) override
    {
        return new FakeDevice(output, input, opened);
    }

private:
    bool separateDevices;
    Opened& opened;
};

struct Devices
{
    // Starts on devices that differ per direction, or on "Other" for both when the driver has one
    // device for input and output. With open set to false no setup is applied.
    explicit Devices(bool separate, bool open = true)
    {
        // The type has to be added before it can be chosen by name.
        manager.addAudioDeviceType(std::make_unique<FakeType>(separate, opened));
        manager.setCurrentAudioDeviceType("Fake", false);
        if (open)
        {
            juce::AudioDeviceManager::AudioDeviceSetup setup;
            setup.inputDeviceName = separate ? "In Only" : "Other";
            setup.outputDeviceName = separate ? "Out Only" : "Other";
            setup.sampleRate = 48000;
            setup.bufferSize = 128;
            EXPECT_EQ(manager.setAudioDeviceSetup(setup, true), "");
        }
        system = std::make_unique<JuceAudioSystem>(manager, nullptr);
    }
    // Declaration order matters: members are destroyed in reverse, so the system goes before the
    // manager it uses, and the record outlives the devices that hold a reference to it.
    Opened opened;
    juce::AudioDeviceManager manager;
    std::unique_ptr<JuceAudioSystem> system;
};
} // namespace

TEST(JuceAudioSystem, SelectDevicesFillsEmptyNamesAndResetsRateAndBuffer)
{
    // An empty name means the caller left that direction open. In the fourth case "In Only" is no
    // output device, so the output stays at the fixture's "Out Only".
    struct Case { bool separate; const char* in; const char* out; const char* wantIn; const char* wantOut; };
    const Case cases[] = {
        { true, "", "Both", "Both", "Both" },           // the output is also an input device
        { true, "", "Out Only", "In Only", "Out Only" }, // not an input device: the input stays
        { true, "Both", "", "Both", "Both" },
        { true, "In Only", "", "In Only", "Out Only" },
        { false, "", "Both", "Both", "Both" },          // one device for both directions
        { false, "Both", "", "Both", "Both" },
    };
    for (const auto& c : cases)
    {
        // A new fixture per case, so that no case starts from the devices chosen by the one
        // before.
        Devices d(c.separate);
        EXPECT_EQ(d.system->SelectDevices(c.in, c.out), "") << c.in << "|" << c.out;
        const auto setup = d.manager.getAudioDeviceSetup();
        EXPECT_EQ(setup.inputDeviceName, c.wantIn) << c.in << "|" << c.out;
        EXPECT_EQ(setup.outputDeviceName, c.wantOut) << c.in << "|" << c.out;
        // The fixture opened at 48000 and 128, and the fake's default buffer is 512, so neither
        // value here can be a leftover or the device's default.
        EXPECT_EQ(d.system->GetSampleRate(), 44100);
        EXPECT_EQ(d.system->GetBufferSize(), 256);
    }
}

TEST(JuceAudioSystem, ChangesTouchOnlyTheirFields)
{
    Devices d(true);
    EXPECT_EQ(d.system->GetDriverName(), "Fake");
    EXPECT_EQ(d.system->GetCurrentDeviceName(true), "In Only");
    EXPECT_EQ(d.system->GetCurrentDeviceName(false), "Out Only");
    EXPECT_EQ(d.system->GetInputChannelNames().size(), 3);
    EXPECT_EQ(d.system->GetOutputChannelNames().size(), 4);

    // A buffer size of 0 keeps the current one, here the 128 from the fixture.
    EXPECT_EQ(d.system->SetSampleRateAndBufferSize(48000, 0), "");
    EXPECT_EQ(d.opened.rate, 48000.0);
    EXPECT_EQ(d.opened.buffer, 128);
    EXPECT_EQ(d.system->SetSampleRateAndBufferSize(44100, 64), "");
    EXPECT_EQ(d.opened.rate, 44100.0);
    EXPECT_EQ(d.opened.buffer, 64);
    EXPECT_EQ(d.system->SetBufferSize(512), "");
    EXPECT_EQ(d.system->GetBufferSize(), 512);

    // The pair starting at channel 2 sets bits 2 and 3; toString(2) writes the highest bit first,
    // hence "1100".
    EXPECT_EQ(d.system->SelectOutputChannelPair(2), "");
    EXPECT_EQ(d.system->GetActiveOutputChannels().toString(2), "1100");
    EXPECT_EQ(d.system->SelectInputChannel(1), "");
    EXPECT_EQ(d.system->GetActiveInputChannels().toString(2), "10");

    // The masks ask for inputs 0 and 2 and outputs 0 and 1. No rate is passed, so the 44100 set
    // earlier must survive.
    EXPECT_EQ(d.system->OpenDevices("Both", 0b101, "Both", 0b11, 128), "");
    EXPECT_EQ(d.opened.inputs.toString(2), "101");
    EXPECT_EQ(d.opened.outputs.toString(2), "11");
    EXPECT_EQ(d.opened.rate, 44100.0);
    EXPECT_EQ(d.opened.buffer, 128);

    // The device now reports 44099.6, which must be rounded to 44100; cutting off the fraction
    // would give 44099.
    d.opened.rateError = -0.4;
    EXPECT_EQ(d.system->GetSampleRate(), 44100);
}

TEST(JuceAudioSystem, NoDeviceGivesEmptyAnswers)
{
    Devices d(true, false);
    // Makes sure no device is open, whatever choosing the driver did.
    d.manager.closeAudioDevice();
    EXPECT_EQ(d.system->GetCurrentDeviceName(true), "");
    EXPECT_TRUE(d.system->GetActiveInputChannels().isZero());
    EXPECT_TRUE(d.system->GetActiveOutputChannels().isZero());
    EXPECT_TRUE(d.system->GetInputChannelNames().isEmpty());
    EXPECT_TRUE(d.system->GetOutputChannelNames().isEmpty());
    EXPECT_EQ(d.system->GetSampleRate(), 0);
    EXPECT_EQ(d.system->GetBufferSize(), 0);
    EXPECT_FALSE(d.system->HasControlPanel());
    EXPECT_EQ(d.system->ShowControlPanel(), "Control panel not avaiable for your audio driver");
    EXPECT_EQ(d.system->ReservedQuery17(), 0);

    // The old entry must vanish: the list is replaced, not appended to. The names come from the
    // driver, so they are available without an open device.
    juce::StringArray names { "stale" };
    d.system->GetDeviceNames(false, names);
    EXPECT_EQ(names, juce::StringArray({ "Both", "Out Only", "Other" }));
}

TEST(JuceAudioSystem, ControlPanelRestartsOrReports)
{
    // Provides JUCE's message manager for this test; declared first so that it is shut down after
    // the fixture.
    juce::ScopedJuceInitialiser_GUI gui;
    Devices d(true);
    EXPECT_TRUE(d.system->HasControlPanel());
    d.opened.panelOpens = false;
    EXPECT_EQ(d.system->ShowControlPanel(), "Error opening the audio driver's control window");
    d.opened.panelOpens = true;
    // Wipes the recorded rate, so the 48000 expected below can come only from another open() call.
    d.opened.rate = 0;
    EXPECT_EQ(d.system->ShowControlPanel(), "");
    EXPECT_EQ(d.opened.rate, 48000.0); // reopened with the last setup
    EXPECT_EQ(d.opened.panelShown, 2);
}

TEST(JuceAudioSystem, DestructionIsLogged)
{
    struct Capture : juce::Logger
    {
        void logMessage(const juce::String& m) override { lines.add(m); }
        juce::StringArray lines;
    } capture;
    // Installed before the fixture exists, because the message is expected when the inner block
    // ends and the system is destroyed.
    juce::Logger::setCurrentLogger(&capture);
    {
        Devices d(true, false);
    }
    // The logger is held as a plain pointer and not owned, so it must be unset before the local
    // object dies.
    juce::Logger::setCurrentLogger(nullptr);
    EXPECT_TRUE(capture.lines.contains("Destroy Audio System"));
}
