#pragma once
// The parameter faces and the panel appearance that the guitar tracker and the bass and violin
// trackers share.
#include "modules/framework/PanelAppearance.h"
#include "render/Canvas2Style.h"

class Texture;
struct ModulationDesc;

// Paints parameter i of a tracker: "?" (0), "INPUT GAIN" (2), "GATE" (6), "NOISE FLOOR" (8) as
// value labels with their value texts and ticks, and the knob label of the button (9); any other
// index, or a null texture, paints nothing. Values come from modulations (0 when null).
void DrawTrackerParameter(int i, Texture* tex, bool focused, const Canvas2::Style& style,
                          const ModulationDesc* modulations);
// Width 2.0, grey 0.3, no power switch.
PanelAppearance TrackerPanelAppearance();
