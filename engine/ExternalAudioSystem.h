#pragma once
#include "engine/AudioSystemFile.h"
#include "engine/ControllerPairs.h"
#include "engine/MidiOutputRouteManager.h"
#include "engine/SignalBlocks.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <string>
#include <vector>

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
    // Message or command thread: replaces the recording played as input (an empty path removes
    // it). The new file is decoded ahead before it plays; the old one stops at once and is freed
    // here, or by a later call, once the audio thread has left it. Returns whether the file
    // opened, or for an empty path whether a recording was installed.
    bool SetInputFile(const std::string& path);
    // Any thread, the audio thread included: stops playing the recording without freeing it.
    void StopInputFile() noexcept { activeFile.store(nullptr); }
    // Message thread housekeeping: retires a stopped recording and frees retired ones the audio
    // thread has left. Returns how many still wait.
    size_t ReleaseRetiredInputFiles();
    void Process(const juce::AudioBuffer<float>& input, StereoBlock& output, juce::MidiBuffer& midi,
                 juce::AudioPlayHead* hostPlayHead);
    int64_t GetInputFilePosition() const;
    int GetSampleRate() const { return sampleRate; }

private:
    // Audio thread: slot 1 of the first player holds a hexaphonic tracker.
    bool TrackerTakesStringLanes() const noexcept;
    void RetireOwnedFile(); // with filesLock held
    void PlayFileFrame(AudioSystemFile& file, StereoBlock& output, int n, int program, juce::AudioPlayHead* hostPlayHead);

    int32_t sampleRate = 0;
    // The audio thread plays activeFile and never owns it: ownedFile and the retired list (each
    // with the frame count at its retirement) keep files alive off the audio thread.
    std::atomic<AudioSystemFile*> activeFile { nullptr };
    std::atomic<int64_t> activeFilePosition { -1 };
    juce::CriticalSection filesLock; // message and command threads only
    AudioSystemFile::Ptr ownedFile;
    struct RetiredFile
    {
        AudioSystemFile::Ptr file;
        uint64_t lastFrameThatMaySeeIt;
    };
    std::vector<RetiredFile> retiredFiles;
    std::atomic<uint64_t> framesStarted { 0 }, framesFinished { 0 };
    int reportedUnderruns = 0; // audio thread only
    juce::TimeSliceThread decoder { "Input file decoder" };
    std::string productName;
    VoderirEngine* engine;
    std::unique_ptr<MidiOutputRouteManager> midiOutput;
    ControllerPairs controllers;
    bool hexaphonic;
};
