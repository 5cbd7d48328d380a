#pragma once
// The two rack modules of the looper family: "Looper" records up to 30 s; "LiveTrack" up to 999 s
// and sounds a sine preview of what it plays.

#include "modules/framework/SlotMachineSelector.h"
#include "modules/looper/LiveTracksModule.h"
#include "engine/PlayHeadInfo.h"

#include <memory>
#include <vector>

namespace LiveTracks
{
// The arcs or bars of a loop drawing: twelve pitch-class buckets and one highlight buffer of
// line pieces. The drawing keeps the points until the frame is drawn, so they live here.
struct LoopStrokes
{
    static constexpr int kBucketFloats = 512, kHighlightFloats = 1024, kMaxRuns = 400;
    struct Run
    {
        int bucket; // 0..11, or 12 for the highlight buffer
        int first;  // float index
        int count;  // points
    };
    float buckets[12][kBucketFloats] = {};
    int used[12] = {};
    float highlight[kHighlightFloats] = {};
    int highlightUsed = 0;
    Run runs[kMaxRuns] = {};
    int runCount = 0;

    void Clear();
    // Appends a polyline of points (x, y pairs) to a bucket (12: the highlight buffer); false
    // when the bucket has no room for all of them.
    bool Add(int bucket, const float* xy, int points);
};

// Beat lamps and the shared controls of both panels.
struct LoopBeats
{
    double fpb = 0.0;   // frames per beat at the current tempo
    int elapsed = 0;    // steps since the loop start
    int beats = 0;      // lamps shown
    float beatFraction = 0.0f;
};
LoopBeats CountBeats(const LiveTracksModule& module, const PlayHeadInfo& head, double sampleRate, int samplesPerStep);
// The panels' lit textures, painted once.
void PaintLooperTextures(Texture* const* textures, int count);
}

class LooperModule : public LiveTracks::LiveTracksModule
{
public:
    static constexpr int kMaxRecordSeconds = 30;

    static constexpr int kTextures = 14;
    static constexpr int kPanelStepSamples = 128;

    LooperModule(ModuleAPI& api, const LoadData& data);

    void PaintBackground(const std::string&) override {}
    bool ShouldProcess(bool) override { return true; } // keeps looping while switched off
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool DrawDetail(const Sprite& parent, MouseState& mouse) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    const LiveTracks::LoopStrokes& Strokes() const { return strokes; }
    int LampsShown() const { return lampsShown; }
    int LampsLit() const { return lampsLit; }
    Texture* BeatLamp() const { return textures[1]; }

private:
    void DrawClock(const Sprite& clock, float phase, int n);

    Texture* textures[kTextures] = {};
    LiveTracks::LoopStrokes strokes;
    float handPoints[2][4] = {};
    int lampsShown = 0, lampsLit = 0;
};

class TrackModule : public LiveTracks::LiveTracksModule
{
public:
    static constexpr int kMaxRecordSeconds = 999;
    static constexpr int kPreviewVoices = 6;
    static constexpr int kPreviewHarmonics = 11;

    static constexpr int kTextures = 16;
    static constexpr int kPanelStepSamples = 256;
    static constexpr int kTempoItems = 301;

    class BPMSelector : public VoderirModule::DarkSlotMachineSelector
    {
    public:
        BPMSelector(TrackModule& owner, int region, int bpm) : module(owner), index(region), tempo(bpm) {}
        int GetNumItems() override { return kTempoItems; }
        std::string GetItemName(int i) override { return std::to_string(i) + " BPM"; }
        bool OnClicked() override;
        void DoAction(int i) override;
        int SelectedIndex() override { return tempo; }
        int Tempo() const { return tempo; }

    private:
        TrackModule& module;
        int index;
        int tempo;
    };

    struct Region
    {
        int32_t firstQuarter, firstRow, quarters, rows;
        Texture* texture;
        std::unique_ptr<BPMSelector> selector;
    };

    TrackModule(ModuleAPI& api, const LoadData& data);

    void PaintBackground(const std::string&) override {}
    bool ShouldProcess(bool) override { return true; }
    void DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    double Zoom() const { return zoom; }
    const std::vector<Region>& Regions() const { return regions; }
    const LiveTracks::LoopStrokes& Strokes() const { return strokes; }
    int LampsShown() const { return lampsShown; }
    // Adds the frame's first six voices as sums of sines on the left channel.
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;

private:
    void DrawTimeline(const Sprite& parent, double fpb, double fpbRecorded);
    void DrawRegion(const Sprite& parent, const Region& r, MouseState& mouse);

    Texture* textures[kTextures] = {};
    double zoom = 0.03;
    std::vector<Region> regions;
    int openRequest = -1;
    LiveTracks::LoopStrokes strokes;
    float nowLine[4] = {};
    int lampsShown = 0;
    float amplitude[8][12] = {};
    float phase[8][12] = {};
    bool resetPreview = true;
};
