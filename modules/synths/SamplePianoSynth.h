#pragma once
// What the two sample-playback piano processors share: each block the frame's voices become
// piano notes that never bend (a new key for every semitone), those notes become MIDI on their
// own channels, and the engine renders them in place of the chain's audio. Programs and the
// twelve parameters are the engine's; the state is the 76-byte block of the current program.
//
// Threads: parameter, program and state calls change the copy of the programs kept here (names,
// values and texts are read from it) and hand the change over as a pending program and pending
// values, applied at the next block start. Only the audio thread touches the engine.

#include "modules/framework/VoderirFrame.h"
#include "modules/midi/NoteFrameMidi.h"
#include "modules/notes/VoiceIdMap.h"
#include "modules/synths/Synth.h"
#include "modules/synths/engines/SampleEngineParts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <string>

template <class Engine>
class SamplePianoSynth : public Synth
{
public:
    static constexpr int numParameters = sample_engine::kNumParameters;
    static constexpr int stateSize = 4 + int(sizeof(sample_engine::Program));

    int GetNumPrograms() override { return Engine::numPrograms; }
    std::string GetProgramName(int index) override;
    std::string GetCurrentProgramName() override { return GetProgramName(CurrentProgram()); }
    // An index outside the programs is ignored.
    void SetCurrentProgram(int index) override;
    int GetNumParameters() override { return numParameters; }
    std::string GetParameterName(int index) override;
    double GetParameter(int index) override;
    // Values are kept within 0..1.
    void SetParameter(int index, double value) override;
    std::string GetParameterText(int index) override;
    // 76 bytes: the program index, then that program's record; anything else changes nothing.
    bool LoadBinary(const uint8_t* bytes, int size) override;
    void SaveBinary(ByteBuffer& out) override;
    // The 76 bytes as a "state" line in JUCE's base-64 form, so that patch texts keep them.
    bool SaveState(ByteBuffer& writer, FileTree* resources) override;
    bool LoadState(const LoadData& data) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void SetSampleRate(double rate, int blockSize) override;

    int CurrentProgram() const { return current.load(std::memory_order_acquire); }
    // Audio thread (or a test that owns the processor).
    Engine& GetEngine() { return engine; }
    const juce::MidiBuffer& GetLastMidi() const { return midi; }

protected:
    SamplePianoSynth(std::string typeName, std::string displayName, const sample_engine::SampleTables& tables,
                     const char* const* parameterNames, const char* const* units);

private:
    void HandOver(int program);
    void ApplyPending();
    static int NameIndex(int index) { return index >= 0 && index < numParameters ? index : numParameters - 1; }

    const char* const* names;
    const char* const* units;
    sample_engine::Program programs[Engine::numPrograms];
    std::atomic<int> current { 0 };

    std::atomic<int> pendingProgram { -1 };
    std::atomic<float> pendingValues[numParameters];
    std::atomic<uint32_t> pendingMask { 0 };

    Engine engine;
    SoundingNoteMap notes;
    VoderirFrame previous;
    VoderirFrame state;
    VoderirFrame emptyFrame;
    VoiceIdMap voiceMap;
    FrameToMidiSettings settings;
    juce::MidiBuffer midi;
};
