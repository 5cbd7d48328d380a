#pragma once
// What the settings pages draw alike: the dark veil over the window, the light over the whole
// window and the test for a click on a button.

#include "render/Sprite.h"

class ModuleAPI;
class Texture;
struct MouseState;

// A lit texture filled with the settings pages' translucent black; null when the pool is spent.
Texture* MakeSettingsVeil (ModuleAPI& canvas);
// A light over the window: its position (fractions of the window), intensity and distance.
void DrawWindowLight (ModuleAPI& canvas, float x, float y, float intensity, float distance);
// The same light placed at the pointer.
void DrawPointerLight (ModuleAPI& canvas, const MouseState& pointer, float intensity, float distance);
// The texture drawn at bounds of the window; answers the placed sprite (drawn or not).
Sprite DrawSettingsButton (ModuleAPI& canvas, const Sprite& window, Texture* texture, const Bounds& bounds);
// A pending click, not muted, over the sprite.
bool ClickedOn (const MouseState& pointer, const Sprite& sprite);
