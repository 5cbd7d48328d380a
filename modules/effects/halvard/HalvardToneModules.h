#pragma once
// The control modules of the amp line: "Harmonics" (gains of the first eight harmonics), "Bow MOD"
// (a bowing envelope and two lent buffer tables) and "Whammy" (a pitch factor). They touch no
// audio: each writes its fields of the tone record that the player gathers from rack slots 13 to
// 18 every block, and none keeps settings in a patch.

#include "modules/effects/halvard/RoamBufferTable.h"
#include "modules/framework/LatestValue.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"

#include <atomic>
#include <memory>

// The loudest voice of the newest frame, for the panels: the audio thread publishes it whole and
// the panel's thread reads the newest copy, never one being written.
class LoudestVoiceCopy
{
public:
    // The first voice whose newest level, taken as at least 1, is the greatest; -1 without voices.
    static int LoudestIndex(const VoderirFrame& frame);

    void Record(const VoderirFrame* frame) noexcept;
    // The panel's thread only.
    VoderirFrame::Voice Read() const noexcept;

private:
    mutable LatestValue<VoderirFrame::Voice> latest;
};

// What the three share: parameters 0 to 9 at 0.5, the "HALVARD AMP" header caption, and (for the
// two with faders) the fader columns that show each value for the loudest voice.
class HalvardToneModule : public VoderirModule
{
public:
    static constexpr const char* kCaption = "HALVARD AMP";
    static constexpr int kDefaultedParameters = 10;
    static constexpr float kCapHeight = 0.2f;

    HalvardToneModule(ModuleAPI& api);

    void PaintBackground(const std::string& title) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;

    // A parameter's value for the loudest voice at the play head's beat, in 0..1: where its
    // fader's cap stands.
    float FaderValue(int parameter) const;
    float FaderValue(int parameter, const VoderirFrame::Voice& voice) const;
    // The cap's bounds within its column: at the bottom for 0, at the top for 1.
    static Bounds CapBounds(float value);
    VoderirFrame::Voice LoudestVoice() const { return loudest.Read(); }

protected:
    // A value of the audio-side table limited to 0..1; a value that is no number reads as fallback.
    double ProcessValue(int parameter, double fallback) const;
    void DrawFaderColumn(const Sprite& column, int parameter, const VoderirFrame::Voice& voice, MouseState& mouse);
    void PaintMeterBackground(Texture* tex);
    // An empty meter face, with a letter when one is given.
    void PaintFaderFace(Texture* tex, bool focused, const char* letter);

    std::atomic<int> sampleRate { 0 };
    LoudestVoiceCopy loudest;
    Texture* meterBackground = nullptr;
};

class HalvardHarmonicsModule : public HalvardToneModule
{
public:
    static constexpr int kFirstGain = 1, kNumGains = 8;
    static constexpr int kFirstRecordGain = 2; // harmonicGains[2] is float 16 of the record

    HalvardHarmonicsModule(ModuleAPI& api, const LoadData& data);

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    bool AcceptsSpectralInput() override { return true; }
    bool GetToneSettings(ToneSettings& out) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // (2 (v + 0.1) / 1.1)^2: 0.0331 at 0, 1.1901 at 0.5, 4.0 at 1.
    static float GainOf(double value);

private:
    Texture* labels = nullptr;
};

class HalvardRoamModule : public HalvardToneModule
{
public:
    static constexpr int kAttack = 2, kSustain = 3, kRelease = 4;

    HalvardRoamModule(ModuleAPI& api, const LoadData& data);
    ~HalvardRoamModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void PostProcess(const VoderirFrame* result) override;
    bool GetToneSettings(ToneSettings& out) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    static float AttackOf(double value) { return float((1.0 - value) * (1.0 - value) * 5000.0 + 100.0); }
    static float SustainOf(double value) { return float(2.0 * value); }
    static float ReleaseOf(double value) { return float(value * value * 10000.0 + 10.0); }

    // The module takes ownership of buffer and frees the one it replaces; an index outside the
    // tables frees buffer at once. Buffers are placed before the module joins the rack.
    void PlaceBuffer(int table, int index, std::unique_ptr<RoamBuffer> buffer);
    const RoamBufferTable& Table(int table) const { return tables.tables[table]; }

private:
    // Frees what the tables hold, also when the module's construction stops part-way.
    struct OwnedTables
    {
        RoamBufferTable tables[2];
        OwnedTables() = default;
        OwnedTables(const OwnedTables&) = delete;
        OwnedTables& operator=(const OwnedTables&) = delete;
        ~OwnedTables();
    };

    OwnedTables tables;
    Texture* tag = nullptr;
};

class HalvardWhammyModule : public HalvardToneModule
{
public:
    static constexpr int kPitch = 1;

    HalvardWhammyModule(ModuleAPI& api, const LoadData& data);

    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    bool AcceptsSpectralInput() override { return true; }
    bool GetToneSettings(ToneSettings& out) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // 2^(v - 1): an octave down at 0, unchanged at 1.
    static float PitchRatioOf(double value);
};
