#pragma once
// The recording texture: every drawing call becomes records of the draw command list format in
// three lists, one per layer (colour, height, light). The atlas rasterises the lists only when they
// changed; the remote display sends them as they are. Textures have no lock: the thread that owns
// a texture's drawing writes it, and the render thread reads it.

#include "render/Texture.h"

#include <cstdint>

class SecretTexture final : public Texture
{
public:
    enum Kind : int32_t
    {
        lit = 1,     // colour, height and light layers, shown in grey under the lights
        bitmap = 2   // colour layer only, full colour; keeps the first size it is given
    };

    SecretTexture();
    ~SecretTexture() override;
    SecretTexture (const SecretTexture&) = delete;
    SecretTexture& operator= (const SecretTexture&) = delete;

    // The size at which the texture is rasterised; 0 until a size is set.
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    int32_t kind = lit;
    // Divisors of the rasterised size, set by the atlas for textures that would be too large.
    uint8_t reductionX = 1;
    uint8_t reductionY = 1;
    DrawCommandList colourList;
    DrawCommandList heightList;
    DrawCommandList lightList;
    const int32_t id;
    // The rectangle in the atlas page, written by the atlas; a width or height of 0: not placed.
    int32_t placementX = 0;
    int32_t placementY = 0;
    int32_t placementWidth = 0;
    int32_t placementHeight = 0;


    int32_t GetId() const override;
    void ResetPlacement() override;
    void GetAtlasRect (float* xywh) const override;
    int32_t GetAtlasWidth() const override;
    int32_t GetAtlasHeight() const override;
    uint8_t GetReductionX() const override;
    uint8_t GetReductionY() const override;
    void SetReduction (int32_t x, int32_t y) override;
    void Reserved() override;
    DrawCommandList& GetList (int32_t layer) override;
    const DrawCommandList& GetList (int32_t layer) const override;
    void Clear() override;
    void InheritSize (const Texture& other) override;
    void SetPixelSize (float width, float height) override;
    bool IsEmpty() const override;
    bool IsDirty() const override;
    bool PlacementFits() const override;

    // Widget faces.
    void DrawInsetPanel (float x, float y, float w, float h) override;
    void DrawButtonFace (std::string text, const Canvas2::Style& style) override;
    void DrawLabelButton (std::string text, bool pressed, const Canvas2::Style& style, int32_t maxLines,
                                  int32_t font) override;
    void DrawFramedBox (float x, float y, float w, float h, const Canvas2::Style& style) override;
    void DrawDisplayPanel (const Canvas2::Style& style, bool highlighted) override;
    void DrawValueBox (const char* text, float grey, int32_t maxLines, const Canvas2::Style& style,
                               bool framed, bool lamp, bool full, float margin) override;
    void DrawValueBox2 (const char* text, float grey, int32_t maxLines, const Canvas2::Style& style,
                                bool framed, bool lamp, bool full, float margin) override;
    void DrawGreyLabel (const char* text) override;
    void DrawGradientButton (const char* text, const Canvas2::Style* unused, int32_t maxLines,
                                     int32_t font) override;
    void DrawGradientButton (const char* text) override;
    void DrawKnobLabel (int32_t lit, bool unused, const Canvas2::Style& style, const char* caption) override;
    void DrawKnobFace (float unused, float from, float to, bool rampCap, bool noLightRing) override;
    void DrawValueLabel (float value, float unused1, float unused2, bool lit, const Canvas2::Style& style,
                                 const char* caption, const char* valueText, int32_t stepCount) override;
    void DrawIconLabel (int32_t raised, const Canvas2::Style& style) override;
    void DrawSwitch (char label, bool pressed, bool on, const Canvas2::Style& style) override;
    void DrawMeterFace (float unused1, float unused2, float unused3, bool lit,
                                const Canvas2::Style& style) override;
    void DrawBadge (const Canvas2::Style* unused) override;
    void DrawSelectorCell (const char* text) override;
    void DrawSvgPath (const char* path, float x, float y, float w, float h) override;
    void DrawLogo (int32_t variant, float x, float y, float w, float h, float unused1, float unused2,
                           float grey) override;
    void DrawPointer (float x, float y, float w, float h, float inset, float tip, bool flat) override;
    void DrawTag (std::string text) override;
    void DrawColourWheel (float hue, float saturation, float value) override;

    // Single shapes.
    void DrawRectangle (const Bounds& b, float corner, float thickness, float grey) override;
    void DrawLightRectangle (const Bounds& b, float level) override;
    void DrawEllipse (const Bounds& b, float thickness, float grey, bool alsoLight) override;
    bool ContainsText (const char* text) const override;
    void DrawText (const char* text, const Bounds& b, float grey, int32_t maxLines, int32_t font) override;
    void DrawText (const std::string& text, const Bounds& b, float grey, int32_t maxLines,
                           int32_t font) override;
    void DrawLightText (const char* text, const Bounds& b, float grey, int32_t maxLines,
                                int32_t font) override;
    void DrawLine (float x1, float y1, float x2, float y2, float thickness, float grey) override;
    // `xy` holds `count` x, y pairs.
    void DrawPolyline (const float* xy, int32_t count, float thickness, float grey) override;
    void DrawHeightRectangle (const Bounds& b, float corner, float slopeX, float slopeY, float fromLevel,
                                      float toLevel) override;
    void DrawHeightMetalBrush (const Bounds& b, float a, float b2) override;

    // Captions, one line each in font 1. A null text, or a null array, places no text.
    void DrawCaption (const char* text, float x, float y, float w, float h, float grey) override;
    void DrawTwoCaptions (const char* a, const char* b, float y, float margin) override;
    void DrawThreeCaptions (const char* a, const char* b, const char* c, float y, float margin) override;
    void DrawCaptionGrid2x3 (const char* const* texts, bool ridge) override;
    void DrawCaptionGrid3x2 (const char* const* texts) override;
    void DrawCaptionGrid3x3 (const char* const* texts, bool ridge) override;
    void DrawCaptionGrid4x3 (const char* const* texts) override;
    void DrawCaptionsWideFirst (const char* const* texts) override;
    void DrawCaptionsWideLast (const char* const* texts) override;
    void DrawCaptionsWideMiddle (const char* const* texts) override;
    void DrawCaptionsNarrow (const char* const* texts) override;

private:
    void Caption (const char* text, float x, float y, float w, float h);
    void Captions (const char* const* texts, const float (*places)[4], int count);
    void CaptionRidge (float y, float h);
};
