#pragma once
// The parameter faces and the panel appearance that the guitar tracker and the bass and violin
// trackers share.
#include "modules/framework/PanelAppearance.h"
#include "render/Canvas2Style.h"

class ModuleAPI;
class MouseState;
class Texture;
struct ModulationDesc;
struct Sprite;

// Paints parameter i of a tracker: "?" (0), "INPUT GAIN" (2), "GATE" (6), "NOISE FLOOR" (8) as
// value labels with their value texts and ticks, and the knob label of the button (9); any other
// index, or a null texture, paints nothing. Values come from modulations (0 when null).
void DrawTrackerParameter(int i, Texture* tex, bool focused, const Canvas2::Style& style,
                          const ModulationDesc* modulations);
// The input-gain knob, parameter `parameter` of modulations (not turnable while null): turned, it
// sets the host's input gain; its face fills with the input level over −60..0 dB and is drawn red
// while the level is above −6 dB, the panel's colour kept for what follows.
void DrawInputGainKnob(ModuleAPI& api, const Sprite& knob, int parameter, ModulationDesc* modulations,
                       Texture* texture, float level, MouseState& mouse);
// Width 2.0, grey 0.3, no power switch.
PanelAppearance TrackerPanelAppearance();
