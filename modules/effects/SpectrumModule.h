#pragma once
// Shows the spectrum of the chain's audio at its place in the rack, from 280 Hz to 5000 Hz on a
// logarithmic axis and 100 dB high, over a grid line every 100 Hz and bold lines at 1000, 2000
// and 3000 Hz. A click freezes the curve and the next releases it. The audio passes unchanged.

#include "modules/framework/VoderirModule.h"

#include "modules/effects/ResonatorBank.h"

#include <atomic>

class SpectrumModule : public VoderirModule
{
public:
    static constexpr int kBins = 256;
    static constexpr float kLowest = 280.0f, kHighest = 5000.0f;
    static constexpr double kWindowLength = 2048.0;
    static constexpr uint32_t kCurveColour = 0xFF008000;
    static constexpr float kCurveThickness = 0.01f;

    explicit SpectrumModule(ModuleAPI& api);
    ~SpectrumModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    PanelAppearance Apperance() override;

    // Where the grid puts a frequency: its fractional bin index over 256.
    static float GridPosition(float hz);

    double GetFrequency(int i) const { return frequencies[i]; }
    float GetCurve(int i) const { return curve[i].load(std::memory_order_relaxed); }
    bool IsFrozen() const { return frozen.load(std::memory_order_relaxed); }
    int GetSampleRate() const { return sampleRate; }
    const ResonatorBank& GetBank() const { return *bank; }

private:
    Texture* grid = nullptr;
    std::atomic<bool> frozen { false };
    ResonatorBank* bank = nullptr;     // made with the module and configured in place at every rate
    bool analysing = false;            // the bank holds a configuration for the rate set last
    int sampleRate = 0;
    double frequencies[kBins + 1] = {};
    double windowLengths[kBins] = {};
    std::atomic<float> curve[kBins];
    ResonatorBank::Complex bins[kBins] = {};  // the audio thread's read of the bank
    float drawnCurve[kBins] = {};             // the drawn line's values live until the frame is rendered
};
