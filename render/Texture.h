/*
 * Declares an abstract drawing surface as one run of pure virtual operations, so that callers hold
 * a Texture pointer and never see the class behind it. The first group handles size, atlas
 * placement and access to the three command lists; the rest draw whole widget faces, single shapes
 * and rows of captions. A surface needs a pixel size and a recorded colour list before the atlas
 * placement gives it a cell. After that the lists are queued or sent, and their changed marks are
 * cleared until the surface is drawn on again.
 */
#pragma once
// The drawing surface of the user interface. Panels, widgets and pages draw on textures; sprites
// show them. Module libraries call these operations by their position in the table of virtual
// operations, so the order below is part of the module interface: append, never reorder.
// The one implementation records everything into draw command lists (SecretTexture).

#include "render/Canvas2Style.h"
#include "render/DrawCommandList.h"
#include "render/Sprite.h"

#include <cstdint>
#include <string>

// A new implementation needs more than these overrides: the atlas placement casts each Texture
// pointer straight to SecretTexture without a check, so an object of another class must not reach
// it.
class Texture
{
public:
    // The virtual destructor takes the front of the table. Moving it, or making it non-virtual,
    // would shift the operations after it for libraries that are already built.
    virtual ~Texture() = default;  // 1

    virtual int32_t GetId() const = 0;                          // 2
    // Placement with reset calls this on each texture of the set right after emptying the page, so
    // that no texture keeps a cell on a page that has been cleared.
    virtual void ResetPlacement() = 0;                          // 3
    // No length is passed: the caller owns the array and must give it room for four floats.
    virtual void GetAtlasRect (float* xywh) const = 0;          // 4: four floats
    virtual int32_t GetAtlasWidth() const = 0;                  // 5
    virtual int32_t GetAtlasHeight() const = 0;                 // 6
    virtual uint8_t GetReductionX() const = 0;                  // 7
    virtual uint8_t GetReductionY() const = 0;                  // 8
    // The values are divisors of the pixel size, one per axis. The atlas placement passes 4, 4 or
    // 2, 2, and it reads a stored value of zero or less as 1.
    virtual void SetReduction (int32_t x, int32_t y) = 0;       // 9
    // Holds position 10. Removing it would move GetList and the operations after it up by one.
    virtual void Reserved() = 0;                                // 10
    // Answers the list itself, so a caller can append to it or clear its changed mark; the remote
    // display does the latter for layers 0 to 2 after sending a texture.
    virtual DrawCommandList& GetList (int32_t layer) = 0;       // 11: 0 colour, 1 height, 2 light
    // Through a const Texture the list can be read, but its changed mark cannot be cleared.
    virtual const DrawCommandList& GetList (int32_t layer) const = 0;  // 12
    virtual void Clear() = 0;                                   // 13
    virtual void InheritSize (const Texture& other) = 0;        // 14
    // With a width or height of zero or less the texture is passed over by the atlas placement and
    // gets no cell.
    virtual void SetPixelSize (float width, float height) = 0;  // 15
    virtual bool IsEmpty() const = 0;                           // 16
    // A texture that already has a cell on the page is queued again only when this answers true or
    // the page is reset.
    virtual bool IsDirty() const = 0;                           // 17
    virtual bool PlacementFits() const = 0;                     // 18

    // Widget faces.
    virtual void DrawInsetPanel (float x, float y, float w, float h) = 0;  // 19
    // The text is passed by value, so each call works on its own copy. A std::string crosses the
    // library boundary here, which requires the same string layout and allocator on both sides.
    virtual void DrawButtonFace (std::string text, const Canvas2::Style& style) = 0;  // 20
    virtual void DrawLabelButton (std::string text, bool pressed, const Canvas2::Style& style, int32_t maxLines,
                                  int32_t font) = 0;  // 21
    virtual void DrawFramedBox (float x, float y, float w, float h, const Canvas2::Style& style) = 0;  // 22
    virtual void DrawDisplayPanel (const Canvas2::Style& style, bool highlighted) = 0;  // 23
    virtual void DrawValueBox (const char* text, float grey, int32_t maxLines, const Canvas2::Style& style,
                               bool framed, bool lamp, bool full, float margin) = 0;  // 24
    virtual void DrawValueBox2 (const char* text, float grey, int32_t maxLines, const Canvas2::Style& style,
                                bool framed, bool lamp, bool full, float margin) = 0;  // 25
    virtual void DrawGreyLabel (const char* text) = 0;  // 26
    // The unused pointer stays in the signature, because dropping it would change how compiled
    // callers pass the arguments after it.
    virtual void DrawGradientButton (const char* text, const Canvas2::Style* unused, int32_t maxLines,
                                     int32_t font) = 0;  // 27
    // An overload with its own position in the table. Giving the four-argument form default values
    // instead would make a call with the text alone ambiguous.
    virtual void DrawGradientButton (const char* text) = 0;  // 28
    virtual void DrawKnobLabel (int32_t lit, bool unused, const Canvas2::Style& style, const char* caption) = 0;  // 29
    virtual void DrawKnobFace (float unused, float from, float to, bool rampCap, bool noLightRing) = 0;  // 30
    virtual void DrawValueLabel (float value, float unused1, float unused2, bool lit, const Canvas2::Style& style,
                                 const char* caption, const char* valueText, int32_t stepCount) = 0;  // 31
    virtual void DrawIconLabel (int32_t raised, const Canvas2::Style& style) = 0;  // 32
    virtual void DrawSwitch (char label, bool pressed, bool on, const Canvas2::Style& style) = 0;  // 33
    virtual void DrawMeterFace (float unused1, float unused2, float unused3, bool lit,
                                const Canvas2::Style& style) = 0;  // 34
    virtual void DrawBadge (const Canvas2::Style* unused) = 0;  // 35
    virtual void DrawSelectorCell (const char* text) = 0;  // 36
    virtual void DrawSvgPath (const char* path, float x, float y, float w, float h) = 0;  // 37
    virtual void DrawLogo (int32_t variant, float x, float y, float w, float h, float unused1, float unused2,
                           float grey) = 0;  // 38
    virtual void DrawPointer (float x, float y, float w, float h, float inset, float tip, bool flat) = 0;  // 39
    virtual void DrawTag (std::string text) = 0;  // 40
    virtual void DrawColourWheel (float hue, float saturation, float value) = 0;  // 41

    // Single shapes.
    virtual void DrawRectangle (const Bounds& b, float corner, float thickness, float grey) = 0;  // 42
    virtual void DrawLightRectangle (const Bounds& b, float level) = 0;  // 43
    virtual void DrawEllipse (const Bounds& b, float thickness, float grey, bool alsoLight) = 0;  // 44
    virtual bool ContainsText (const char* text) const = 0;  // 45
    // A string literal or character pointer selects this overload; a std::string selects the next
    // one.
    virtual void DrawText (const char* text, const Bounds& b, float grey, int32_t maxLines, int32_t font) = 0;  // 46
    virtual void DrawText (const std::string& text, const Bounds& b, float grey, int32_t maxLines,
                           int32_t font) = 0;  // 47
    virtual void DrawLightText (const char* text, const Bounds& b, float grey, int32_t maxLines,
                                int32_t font) = 0;  // 48
    virtual void DrawLine (float x1, float y1, float x2, float y2, float thickness, float grey) = 0;  // 49
    // `xy` holds `count` x, y pairs.
    virtual void DrawPolyline (const float* xy, int32_t count, float thickness, float grey) = 0;  // 50
    virtual void DrawHeightRectangle (const Bounds& b, float corner, float slopeX, float slopeY, float fromLevel,
                                      float toLevel) = 0;  // 51
    virtual void DrawHeightMetalBrush (const Bounds& b, float a, float b2) = 0;  // 52

    // Captions, one line each in font 1. A null text, or a null array, places no text.
    virtual void DrawCaption (const char* text, float x, float y, float w, float h, float grey) = 0;  // 53
    virtual void DrawTwoCaptions (const char* a, const char* b, float y, float margin) = 0;  // 54
    virtual void DrawThreeCaptions (const char* a, const char* b, const char* c, float y, float margin) = 0;  // 55
    // The array carries no length, so the caller must supply as many entries as the operation
    // lists. To leave a place blank, pass a null entry rather than a shorter array.
    virtual void DrawCaptionGrid2x3 (const char* const* texts, bool ridge) = 0;  // 56: 6 texts
    virtual void DrawCaptionGrid3x2 (const char* const* texts) = 0;  // 57: 6 texts
    virtual void DrawCaptionGrid3x3 (const char* const* texts, bool ridge) = 0;  // 58: 9 texts
    virtual void DrawCaptionGrid4x3 (const char* const* texts) = 0;  // 59: 12 texts
    virtual void DrawCaptionsWideFirst (const char* const* texts) = 0;  // 60: 4 texts
    virtual void DrawCaptionsWideLast (const char* const* texts) = 0;  // 61: 4 texts
    virtual void DrawCaptionsWideMiddle (const char* const* texts) = 0;  // 62: 5 texts
    virtual void DrawCaptionsNarrow (const char* const* texts) = 0;  // 63: 5 texts
};
