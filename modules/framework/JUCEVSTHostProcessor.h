/*
 * Gives rack operations a neutral answer, so that a derived class overrides just the ones it
 * supports. Frames pass through unchanged, audio processing yields no frame, saving and loading
 * report false, and drawing does nothing. The name and panel size are computed from the plugin
 * description and parameter count instead of being fixed.
 */
#pragma once
// Base of every rack processor: the default body of each rack operation. The processors that
// host a module, a synthesizer engine or a note transformer derive from it.

#include "engine/Processor2Defaults.h"
#include "modules/framework/VSTHostProcessor.h"

class JUCEVSTHostProcessor : public Processor2Defaults<VSTHostProcessor>
{
public:
    // What the processor hosts; each constructor sets it.
    enum ProcessorKind : int32_t
    {
        synthProcessor = 1,
        frameStateProcessor = 13,
        moduleHostProcessor = 20,
    };

    // The number is stored without a check against ProcessorKind, so a derived class must pass the
    // right one.
    explicit JUCEVSTHostProcessor(int processorKind) : kind(processorKind) {}

    bool ReservedFlag25() override { return true; }
    bool ReservedFlag26() override { return true; }

    std::string GetDisplayName() override;
    // Neither argument is touched, so the buffer stays as the caller passed it.
    bool SaveState(ByteBuffer&, FileTree*) override { return false; }
    bool LoadState(const LoadData&) override { return false; }
    bool IsSwitchedOff() override { return false; }
    int ReservedHook32() override { return 0; }
    bool AcceptsSpectralInput() override { return false; }
    bool GetToneSettings(ToneSettings&) override { return false; }
    const VoderirFrame* ProcessFrame(const VoderirFrame* frame) override { return frame; }
    int ReservedHook38() override { return 0; }
    const VoderirFrame* ProcessAudio(SignalBuffer&, const VoderirFrame*) override { return nullptr; }
    bool ReservedHook40() override { return false; }
    int ReservedHook41() override { return 0; }
    int ReservedHook42() override { return 0; }
    void InvalidatePanel() override {}
    void DrawPanel(const Sprite&, MouseState&, const KeyRecords&, RenderComponent&) override {}
    PanelAppearance GetAppearance(int columns) override;
    // Both arguments are ignored; an override that replaces this body has to set the inherited
    // flag itself to count as prepared.
    void SetSampleRate(double, int) override { prepared = true; }
    juce::AudioProcessorEditor* CreateEditor() override { return nullptr; }
    bool ReservedTriple49(float&, float&, float&) override { return false; }
    int GetParameterRows(int columns) override;
    int ReservedHook51() override { return 0; }
    int ReservedHook53() override { return 0; }

    int GetKind() const { return kind; }

protected:
    int32_t kind;
    bool spareFlag = false;
};
