#pragma once
// A preview of a stage on which three performers are placed and moved: three markers (left,
// centre and right) that the user drags. A drag leaves a trail that the marker then travels back
// and forth, and the last finished trail is published as a pair of path modulations (x and y) in
// records 0 and 1 of the module's own modulation records. The audio and the note frame are not
// touched, and nothing is saved.

#include "modules/framework/ModulationDesc.h"
#include "modules/framework/VoderirModule.h"
#include "modules/framework/XYPadControl.h"

namespace Soundstage
{
class SoundstageModule : public VoderirModule
{
public:
    static constexpr int kMarkers = 3;
    static constexpr int kRecords = 100;
    static constexpr int kTextures = 4;
    static constexpr const char* kNotice = "INCOMPLETE/PREVIEW";
    static constexpr uint32_t kNoticeColour = 0xffb0b000;
    static constexpr float kBox = 0.2f;          // a marker's box, in stage fractions
    static constexpr float kTrailThickness = 0.03f;

    explicit SoundstageModule(ModuleAPI& api);

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;

    // The stage inside a panel: the band from 0.3 to 0.9 of its height, shrunk to 90 %.
    static Sprite StageOf(const Sprite& parent);
    // Where a marker stands at a frame index, in stage fractions with y upwards: back and forth
    // along its trail one point a frame, on its only point, or at its resting place.
    FloatPoint MarkerPosition(int marker, int frameIndex) const;
    // The index of the trail point a marker of n >= 2 points stands on at a frame index.
    static int TrailPoint(int n, int frameIndex);

    const XYPadControl& Marker(int m) const { return markers[m]; }
    const ModulationDesc& Record(int i) const { return records[i]; }
    int GetDragged() const { return dragged; }
    int GetSampleRate() const { return sampleRate; }

private:
    // Whether a rack slot 1..99 holds a module.
    bool RackHoldsAModule();
    void Release();

    int32_t sampleRate = 0;
    Texture* textures[kTextures] = {};
    ModulationDesc records[kRecords];
    XYPadControl markers[kMarkers];
    int32_t dragged = -1;
    ModulationDesc dragX, dragY;
    float drawnTrails[kMarkers][2 * XYPadControl::kMaxTrail] = {}; // live until the frame is rendered
};
}
