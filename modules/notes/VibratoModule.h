#pragma once
// Adds a delayed sine vibrato to every tracked note: a note starts plain and, once older than the
// onset time, its pitch swings by up to the amount at 1 to 6 Hz. The three knobs are evaluated per
// note, so they can follow per-voice sources such as the strike. Follows the input frame by voice
// id with a state frame of at most 8 notes.

#include "modules/framework/LatestValue.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"

#include <atomic>

class VibratoModule : public VoderirModule
{
public:
    static constexpr int kOnset = 1, kSpeed = 2, kAmount = 3;
    static constexpr int kMaxNotes = 8;
    static constexpr int kSamplesPerAge = 256;

    VibratoModule(ModuleAPI& api, const LoadData& data);

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void PostProcess(const VoderirFrame* result) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // One tracking frame of 256 samples in milliseconds; 0 before a rate is known.
    static double FrameMs(int sampleRate);
    // The onset delay in frames.
    static int OnsetFrames(double onset, double frameMs);
    // The offset in semitones of a voice of age `age` frames (0 without a usable frame length).
    static float Offset(int age, double onset, double speed, double amount, double frameMs);

    // A parameter's value for one voice, as the audio side evaluates it.
    float ValueFor(const ModulationDesc* table, int i, const VoderirFrame::Voice& v) const;

    const VoderirFrame& StateFrame() const { return state; }
    int GetSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    // The panel's thread only: the loudest voice of the last result, as its meters show it.
    VoderirFrame::Voice LoudestVoice() const;
    // The knob meters: onset and speed of the loudest voice, 0.5 + half its current offset.
    float Meter(int i) const;

private:
    void Admit(const VoderirFrame::Voice& in, float ms);

    VoderirFrame state;
    std::atomic<int> sampleRate { 0 };
    std::atomic<double> beatPosition { 0.0 };
    // Published whole by the audio side; the panel reads the newest copy, never one being written.
    mutable LatestValue<VoderirFrame::Voice> loudest;
};
