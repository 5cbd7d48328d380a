#pragma once
// "Record Wav": a switch that keeps the chain's audio, as it passes unchanged, in memory (ten
// minutes of stereo at 44,100 Hz, made and cleared with the module), and writes the take as a
// 32-bit floating-point stereo WAV file into the data folder's "Temp" when the module goes (the
// slot is cleared, another patch is loaded, the program ends). Nothing is saved with the patch.

#include "modules/effects/SteppedFace.h"
#include "modules/framework/VoderirModule.h"

#include <atomic>
#include <memory>
#include <string>

class RecordWavModule : public VoderirModule
{
public:
    static constexpr int kRecord = 0, kGain = 1;
    static constexpr int kCapacity = 26460000;  // samples per channel: 600 s at 44,100 Hz
    static constexpr int kShortestTake = 44100; // a take of this many samples or fewer is dropped
    static constexpr float kDefaultGain = 0.85f;

    // The local time a take is named after.
    struct TakeTime
    {
        int year, month, day, hour, minute;
    };
    using Clock = TakeTime (*)();
    static TakeTime LocalTime();

    explicit RecordWavModule(ModuleAPI& api, Clock clock = &LocalTime);
    ~RecordWavModule() override;

    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;
    SteppedFace Describe(int i, bool focused);

    // "rec " + two-digit year + month + day + " " + hour + " " + minutes + ".wav", the hour and
    // minutes without leading zeros.
    static std::string TakeName(const TakeTime& t);
    // "%idB" of the rounded -60..+10 dB of a knob value.
    static std::string GainText(float knob);

    int RecordedCount() const { return recorded.load(std::memory_order_relaxed); }
    // Set by the audio step at the buffer's end: recording has stopped for good.
    bool IsFull() const { return full.load(std::memory_order_relaxed); }
    bool HasBuffers() const { return left != nullptr; }

private:
    void WriteTake();

    Clock clock;
    double sampleRate = 0.0;
    std::unique_ptr<float[]> left, right;
    std::atomic<int> recorded { 0 };
    std::atomic<bool> full { false };
};
