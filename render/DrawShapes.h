#pragma once
// The fixed recipes that draw the widgets of every module panel: knob faces, small and parameter
// knobs, switches, icon buttons, badges, meter faces and display panels. Each appends a known
// sequence of records to a texture's height, colour and light lists (in that argument order);
// the constants are the look of the program.

#include "render/Canvas2Style.h"
#include "render/DrawCommandList.h"

// A caption on a grey gradient plate, on one list.
void DrawDisplayPanelShape (DrawCommandList& list, const char* caption, int maxLines, int font);

// A large knob face with a value arc from `from` to `to` (0..1 of the knob's travel).
void DrawKnobFaceShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, float from,
                        float to, bool rampCap, bool noLightRing);

// A small knob, optionally captioned below.
void DrawKnobLabelShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, bool lit,
                         const Canvas2::Style& style, const char* caption);

// A parameter knob showing its value: quantised to `stepCount` steps when |stepCount| >= 2; the
// value text (or the value in percent) is shown when there is no caption.
void DrawValueLabel (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, float value,
                     int stepCount, bool lit, const Canvas2::Style& style, const char* caption, const char* valueText);

// The body and pointer of a parameter knob.
void DrawValueKnobShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, int stepCount,
                         float value, bool lit, const Canvas2::Style& style, bool noCaption);

// A round icon button; leaves black as the colour list's fill for the icon drawn next.
void DrawIconLabelShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, bool raised,
                         const Canvas2::Style& style);

// A switch with a glyph: '>' play, 'O' power, 'S' a stored icon, any other character as text.
void DrawLabelledSwitchShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, char label,
                              bool pressed, const Canvas2::Style& style);

// A switch with a lamp; `ringMode` 4 draws the quartered ring, 0 the plain one.
void DrawLampSwitchShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, bool pressed,
                          bool on, const Canvas2::Style& style, int ringMode);

// The height list is not drawn into.
void DrawBadgeShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light);

void DrawMeterFaceShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, bool lit,
                         const Canvas2::Style& style);

// A dark rounded plate with two vertical grey gradients, lighter at the top: the face of the
// gradient buttons. The upper half starts at `upperY`, the lower half is `lowerHeight` high.
void DrawButtonPlateShape (DrawCommandList& colour, float upperY, float lowerHeight);

// The icon of the 'S' switch, on a 256-unit grid.
extern const char* const switchIconPath;
