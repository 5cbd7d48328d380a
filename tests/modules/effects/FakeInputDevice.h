/*
 * Replaces sound hardware behind JUCE's device classes, with no thread or timer behind it, so
 * callbacks run on the thread that calls Deliver. The device type creates a device by name, open
 * records the enabled inputs, start stores the callback, and Deliver fills one buffer per enabled
 * input from Sample and hands them over. A running sample clock links the calls: Deliver returns
 * the number of its first sample, from which a test can work out the expected value of the rest.
 */
#pragma once
// An audio input device type of the tests' own: its device "Fake Interface" has two inputs that
// carry sines of 440 Hz (channel 1) and 660 Hz (channel 2), delivered when a test asks; the
// device "Broken Interface" reports an error when opened.

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>
#include <vector>

namespace effect_tests
{
class FakeInputDevice : public juce::AudioIODevice
{
public:
    static constexpr double kRate = 44100.0, kAmplitude = 0.2;
    // In hertz, indexed by channel; at kRate a 440 Hz period lasts about 100.2 samples.
    static constexpr double kHz[2] = { 440.0, 660.0 };

    FakeInputDevice(const juce::String& name, juce::String errorOnOpen)
        : juce::AudioIODevice(name, "Fake"), openError(std::move(errorOnOpen))
    {
    }
    ~FakeInputDevice() override { close(); }

    // Sample t of channel c.
    static float Sample(int c, long t) { return float(kAmplitude * std::sin(2.0 * M_PI * kHz[c] * double(t) / kRate)); }

    // n samples of every enabled input handed to the callback; the number of the first.
    long Deliver(int n)
    {
        // Counts samples since construction. Opening, starting and stopping leave it alone, so two
        // blocks of 128 start at 0 and 128 even with a restart between them.
        const long first = clock;
        std::vector<std::vector<float>> data;
        std::vector<const float*> channels;
        // A disabled input is left out, not sent as silence: with just the second one enabled, the
        // callback gets a single pointer, at index 0, carrying 660 Hz.
        for (int c = 0; c < 2; ++c)
            if (enabled[c])
            {
                data.emplace_back(size_t(std::max(n, 0)));
                for (int k = 0; k < n; ++k)
                    data.back()[size_t(k)] = Sample(c, first + k);
            }
        for (auto& d : data)
            channels.push_back(d.data());
        // The clock moves on without a callback too, so a later start joins the sines mid-way. A
        // negative n leaves it in place.
        clock += std::max(n, 0);
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext(channels.data(), int(channels.size()), nullptr, 0, n, {});
        return first;
    }

    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { kRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 128 }; }
    int getDefaultBufferSize() override { return 128; }
    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger&, double, int) override
    {
        // An empty string means success to JUCE. The inputs are stored even when opening fails,
        // but isOpen then answers false.
        enabled = inputs;
        opened = openError.isEmpty();
        return openError;
    }
    void close() override
    {
        // Dropping the callback first keeps a later Deliver from reaching it.
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* c) override { callback = c; }
    void stop() override { callback = nullptr; }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return openError; }
    int getCurrentBufferSizeSamples() override { return 128; }
    double getCurrentSampleRate() override { return kRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return {}; }
    juce::BigInteger getActiveInputChannels() const override { return enabled; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::String openError;
    juce::BigInteger enabled;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
    long clock = 0;
};

class FakeInputDeviceType : public juce::AudioIODeviceType
{
public:
    FakeInputDeviceType() : juce::AudioIODeviceType("Fake") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray { "Fake Interface", "Broken Interface" } : juce::StringArray {};
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String& input) override
    {
        // An unknown input name gives null; otherwise the caller owns the new device.
        if (!getDeviceNames(true).contains(input))
            return nullptr;
        return new FakeInputDevice(input, input == "Broken Interface" ? "The interface is busy" : "");
    }
};

inline void FakeDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    types.add(new FakeInputDeviceType());
}
}
