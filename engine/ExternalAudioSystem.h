#pragma once
#include "engine/AudioSystemFile.h"
#include "engine/ControllerPairs.h"
#include "engine/MidiOutputRouteManager.h"
#include "engine/SignalBlocks.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

class VoderirEngine;

// Shapes each 128-sample frame of host input into a signal buffer (mono, string lanes, or a
// recording played as input), extracts controllers and program changes, and runs the engine.
class ExternalAudioSystem
{
public:
    static constexpr int kMaxControllerPairs = 1024;

    ExternalAudioSystem(VoderirEngine& engine, const std::string& productName);
    virtual ~ExternalAudioSystem();

    // MIDI output device routing, forwarded to the route manager.
    virtual MidiOutputDevice::Ptr GetMidiOutputDevice();
    virtual juce::String GetMidiOutputName();
    virtual bool SetMidiOutputDevice(MidiOutputDevice::Ptr device);
    virtual bool SelectMidiOutput(const juce::String& name);
    MidiOutputRouteManager& GetMidiOutputRoutes() { return *midiOutput; }

    void Prepare(int sampleRate, int blockSize);
    void Release();
    bool SetInputFile(const std::string& path);
    void Process(const juce::AudioBuffer<float>& input, StereoBlock& output, juce::MidiBuffer& midi,
                 juce::AudioPlayHead* hostPlayHead);
    int64_t GetInputFilePosition() const;
    int GetSampleRate() const { return sampleRate; }

private:
    AudioSystemFile::Ptr TakeInputFile() const;

    int32_t sampleRate = 0;
    AudioSystemFile::Ptr inputFile;
    mutable juce::SpinLock inputFileLock; // held only to copy or swap the reference
    juce::AudioBuffer<float> fileBuffer;
    std::string productName;
    VoderirEngine* engine;
    std::unique_ptr<MidiOutputRouteManager> midiOutput;
    ControllerPairs controllers;
    bool hexaphonic;
};
