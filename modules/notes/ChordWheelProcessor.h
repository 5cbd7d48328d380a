#pragma once
// The Chord Wheel: a note-frame transformer with a key on the circle of fifths and a Major/Minor
// mode. It follows the incoming voices and hands them to its transformer callbacks, which add no
// voices: its output carries the input's information and no notes.

#include "modules/framework/JUCEVSTHostProcessor.h"
#include "modules/framework/VoderirFrame.h"

#include <atomic>
#include <vector>

// A processor that keeps an output frame and a copy of the previous input frame.
class FrameStateProcessor : public JUCEVSTHostProcessor
{
public:
    FrameStateProcessor();

    std::string GetName() override { return "?"; }
    std::string GetVendor() override { return "Velmora"; }
    int ReservedValue33() override { return 0; }
    int ReservedValue34() override { return 0; }
    const VoderirFrame* ProcessAudio(SignalBuffer&, const VoderirFrame*) override { return &output; }
    void GetDescription(juce::PluginDescription& description) override;
    bool LoadBinary(const uint8_t* bytes, int size) override = 0;
    void SaveBinary(ByteBuffer& out) override = 0;

protected:
    VoderirFrame output;
    VoderirFrame previous;
};

// Marks processors that work on notes; no operations of its own.
class MidiProcessor
{
public:
    virtual ~MidiProcessor() = default;
};

class MidiTransformer
{
public:
    virtual ~MidiTransformer() = default;
    virtual void NoteStarted(int id, int note, float level) = 0;
    virtual void NoteUpdated(int id, int note, float level) = 0;
    virtual void NoteBend(int id, int note, double bend) = 0;
    virtual void ReservedTransformerHook() = 0;
    // Hands every voice of the frame to the callbacks.
    virtual void Transform(const VoderirFrame& frame, const int* endedIds, int numEnded);
};

class ChordWheelProcessor : public FrameStateProcessor, public MidiProcessor, public MidiTransformer
{
public:
    static constexpr int kRoot = 0, kMode = 1;

    ChordWheelProcessor();

    std::string GetName() override { return "Chord Wheel"; }
    int GetNumPrograms() override { return 1; }
    std::string GetProgramName(int) override { return "Default"; }
    void SetCurrentProgram(int) override {}
    int GetNumParameters() override { return 2; }
    std::string GetParameterName(int index) override;
    double GetParameter(int index) override;
    void SetParameter(int index, double value) override;
    void GetParameterRange(int index, double& minimum, double& maximum, double& step, bool& discrete) override;
    bool GetParameterValueNames(int index, std::vector<std::string>& names) override;
    bool LoadBinary(const uint8_t* bytes, int size) override;
    void SaveBinary(ByteBuffer& out) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void GetDescription(juce::PluginDescription& description) override;

    void NoteStarted(int, int, float) override {}
    void NoteUpdated(int, int, float) override {}
    void NoteBend(int, int, double) override {}
    void ReservedTransformerHook() override {}

    int GetKey() const { return key.load(std::memory_order_relaxed); }
    int GetMode() const { return mode.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> key { 0 };
    std::atomic<int32_t> mode { 0 };
    int endedIds[VoderirFrame::maxVoices] = {};
};
