#pragma once
// The Ripper: listens to a monophonic instrument and captures it note by note. Every note that
// starts while exactly one voice sounds is recorded under its note and strike level into a bank
// that is written as ".stereo" files into "SampleBanks/RIP/Instrument/" of the data folder at a
// reset and when the module goes. Meanwhile the left channel is analysed into 128 harmonic
// partials, which replace the audio with their resynthesis on the host's raw sine voices, and a
// capture map keeps each note's partials over its first three seconds for the coverage grid.
//
// Threads: the analysis, capture and recording hand-over run on the audio thread without
// allocating (all tables are made with the module); the bank lives on its worker thread. The
// panel's switches and hold cross as atomics; the values it draws are relaxed atomics, so a
// panel frame may mix two audio frames.

#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/samplers/CaptureMap.h"
#include "modules/samplers/RipperAnalysis.h"
#include "modules/samplers/RipperBankWorker.h"

#include <array>
#include <atomic>
#include <memory>

struct StereoBlock;

namespace Ripper
{
class RipperModule : public VoderirModule
{
public:
    static constexpr int kBypassParameter = 3, kResetParameter = 4;
    static constexpr int kCurvePoints = 256;
    static constexpr const char* kNoMemory = "Not enough memory for the Ripper";

    explicit RipperModule(ModuleAPI& api);
    ~RipperModule() override;

    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // Any thread; the audio step reads them at its next frame.
    void ToggleBypass() { bypass = !bypass.load(); }
    void ToggleHold() { hold = !hold.load(); }
    void RequestReset() { reset = true; }
    bool Bypassed() const { return bypass.load(); }
    bool Held() const { return hold.load(); }
    bool Usable() const { return tables != nullptr && map != nullptr && map->Valid(); }

    // What the panel draws.
    double EstimatedFundamental() const { return estimate.load(std::memory_order_relaxed); }
    float DisplayPosition(int i) const { return display[std::size_t(i)].position.load(std::memory_order_relaxed); }
    float DisplayLevel(int i) const { return display[std::size_t(i)].level.load(std::memory_order_relaxed); }
    float Curve(int j, int k) const;
    int32_t LastCapturedAge(int note, int strikeClass) const;

    // The audio thread's own (tests read them between blocks).
    int32_t Note() const { return note; }
    int32_t Strike() const { return strike; }
    double F0() const { return f0; }
    double SampleRate() const { return sampleRate; }
    int AnalyzerLength(int j) const { return analyzers[std::size_t(j)]->Length(); }
    const RipperPartial* Partials() const;
    CaptureMap* Map() { return map.get(); }

    // The bank worker: everything pushed so far handled (tests).
    void FlushBank() { if (worker) worker->Flush(); }
    int64_t BankWrites() const { return worker ? worker->Writes() : 0; }

private:
    struct Tables;
    struct DisplayPartial
    {
        std::atomic<float> position { 0.0f };
        std::atomic<float> level { 0.0f };
    };

    void StartNote(int32_t newNote, int32_t newStrike);
    void Analyse(const StereoBlock& block);
    void FillSlots(int age, double frameMs);
    void AddCandidates(int age, double frameMs);
    void Capture(int age);
    void Resynthesise(StereoBlock& block);
    void PublishDisplay();

    std::unique_ptr<Tables> tables;
    std::unique_ptr<CaptureMap> map;
    std::array<std::unique_ptr<RipperAnalyzer>, 4> analyzers;
    std::unique_ptr<RipperBankWorker> worker;
    Texture* markerTexture = nullptr;

    std::atomic<bool> bypass { false }, hold { false }, reset { false };
    std::atomic<double> estimate { 0.0 };
    std::array<DisplayPartial, kPartials> display;
    // The curves' magnitudes; the panel turns them into decibels, so the audio step need not.
    std::array<std::array<std::atomic<float>, kCurvePoints>, 3> curves {};

    // The audio thread's own.
    double sampleRate = 44100.0;
    int32_t note = 0, strike = 0;
    double f0 = 0.0;
    bool memoryLogged = false;

    // The panel's copies of the curves: the drawn points live until the frame is drawn.
    float drawnCurves[3][kCurvePoints] = {};
};
} // namespace Ripper
