#pragma once
// Turns a frame of tracked voices into one where a note picked again while it sounds starts as a
// new voice: one output voice follows each input voice and is re-measured in the short spectrum
// every hop; a strong rise of the input voice's harmonics, a new input voice or a note change,
// while the spectrum is changing and the note is clearly louder than it sounded recently, restarts
// the output voice in place with its id + 10000.
//
// It is shaped like a module but owned by the expressive stage, which sets spectrumChanged every
// hop. All its tables are fixed-size and purged of vanished input voices every hop, so a hop
// never allocates.
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"

#include <cstdint>
#include <memory>

class DFTModule;

class RetriggerTrackerModule2 : public VoderirModule
{
public:
    static constexpr int kHistoryLength = 200;
    static constexpr int kTableSize = 2 * VoderirFrame::maxVoices;

    struct HarmonicHistory
    {
        float rings[10][kHistoryLength] = {};
        int32_t index = 0;
        float Newest(int ring) const { return rings[ring][index]; }
        float Ago(int ring, int k) const { return rings[ring][(index - k + kHistoryLength) % kHistoryLength]; }
    };

    RetriggerTrackerModule2(ModuleAPI& api, DFTModule* dft);
    ~RetriggerTrackerModule2() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    void SetSampleRate(int rate) { sampleRate = static_cast<double>(rate); }
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override { return input; }
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    double SampleRate() const { return sampleRate; }
    const VoderirFrame& Output() const { return *outputFrame; }
    // The output voice id that follows an input voice id; 0 when none.
    int OutputFor(int inputId) const;
    // The input voice id an output voice follows; 0 when none.
    int InputFor(int outputId) const;
    bool HasHistory(int inputId) const { return FindHistory(inputId) >= 0; }
    float NoteLevel(int note) const { return note >= 0 && note < 128 ? noteLevels[note] : 0.0f; }
    void SetNoteLevel(int note, float level)
    {
        if (note >= 0 && note < 128)
            noteLevels[note] = level;
    }

    uint8_t spectrumChanged = 0;

private:
    struct Link
    {
        int32_t input = 0;
        int32_t output = 0;
    };

    int FindLink(int inputId) const;
    int FindHistory(int inputId) const;
    HarmonicHistory& HistoryOf(int inputId);
    void EraseHistory(int inputId);
    void EraseLink(int inputId);
    void Purge(const VoderirFrame& input);
    bool HasGrown(const VoderirFrame::Voice& v, float hz) const;

    DFTModule* dft;
    std::unique_ptr<VoderirFrame> outputFrame;
    double sampleRate = 0.0;
    Texture* backgroundTexture = nullptr;
    Link links[kTableSize];
    int32_t numLinks = 0;
    int32_t historyIds[kTableSize] = {};
    HarmonicHistory histories[kTableSize];
    int32_t numHistories = 0;
    float noteLevels[128] = {};
    uint8_t firstHop = 1;
};
