/*
 * Shows a message page built from five textures, a background, three text lines and a button
 * label, which the constructor makes once. SetText redraws the line textures through WriteLine,
 * while Update only places the finished textures and adds a light at the pointer. Without a canvas
 * the texture pointers stay null, so the code tests them before drawing. Update returns true while
 * the page stays open and false once the button is clicked.
 */
#include "render/WarningView.h"

#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

namespace
{
    constexpr uint32_t veil = 0xee111111;
    constexpr float textGrey = 0.8f;
    constexpr float boxAspect = 2.5f;
    constexpr float lightIntensity = 0.25f, lightDistance = 0.25f;

    Texture* LitTexture (ModuleAPI* canvas)
    {
        return canvas != nullptr ? canvas->CreateTexture (1) : nullptr;
    }
}

WarningView::WarningView (ModuleAPI& parent, RenderComponent* stack, std::string message)
    : View (parent, 1), owner (stack)
{
    ModuleAPI* canvas = GetCanvas();
    background = LitTexture (canvas);
    bottomLine = LitTexture (canvas);
    middleLine = LitTexture (canvas);
    topLine = LitTexture (canvas);
    if (background != nullptr)
        background->GetList (0).ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color (veil));
    if (canvas != nullptr)
        button = canvas->CreateLabel (buttonLabel, nullptr);
    // Copied before the move below, which may leave message empty.
    topText = message;
    SetText (std::move (message), {}, {});
}

WarningView::~WarningView() = default;

Texture* WarningView::GetLineTexture (int line) const
{
    return line == 0 ? topLine : line == 1 ? middleLine : line == 2 ? bottomLine : nullptr;
}

void WarningView::SetText (std::string top, std::string middle, std::string bottom)
{
    // The pairs point at the by-value parameters, which live until this function returns, so the
    // texts are not copied again.
    const std::pair<Texture*, const std::string*> lines[] = { { topLine, &top }, { middleLine, &middle },
                                                              { bottomLine, &bottom } };
    for (const auto& [texture, text] : lines)
        WriteLine (texture, *text, 4);
}

void WarningView::WriteLine (Texture* texture, const std::string& text, uint8_t lines)
{
    if (texture == nullptr)
        return;
    texture->Clear();
    DrawCommandList& colour = texture->GetList (0);
    colour.SetColour (ColorGrey (textGrey));
    if (! text.empty())
        colour.Text (text.c_str(), 0.0f, 0.0f, 1.0f, 1.0f, lines, 1);
}

bool WarningView::Update (const Sprite& frame, MouseState& pointer, std::vector<KeyEvent>&)
{
    ModuleAPI* canvas = GetCanvas();
    if (canvas == nullptr)
        return true;
    // The window sprite is reused as a light: its position fields take the pointer and its size
    // fields the intensity and distance.
    Sprite light = canvas->GetWindowSprite();
    const FloatPoint p = light.MouseRelative (pointer, true);
    light.kind = Sprite::light;
    light.xx = p.x;
    light.yy = p.y;
    light.ww = lightIntensity;
    light.hh = lightDistance;
    canvas->DrawSprite (light);

    if (background != nullptr)
        canvas->DrawSprite (MakeTexturedSprite (frame, background, 0.0f, 0.0f, 1.0f, 1.0f));

    const Sprite box = frame.FitAspect (boxAspect);
    // Each band starts where the one above ends, 0.10 + 0.25 = 0.35, so a new height needs new
    // offsets too.
    const std::pair<Texture*, float> lines[] = { { topLine, 0.10f }, { middleLine, 0.35f }, { bottomLine, 0.60f } };
    for (const auto& [texture, y] : lines)
        if (texture != nullptr)
            canvas->DrawSprite (MakeTexturedSprite (box, texture, 0.05f, y, 0.9f, 0.25f));

    if (button == nullptr)
        return true;
    // The label texture takes no colour of its own: the sprite carries the label's grey.
    const CanvasColor previous = canvas->GetColor();
    // Put back after the one sprite, so that later drawing is not tinted.
    canvas->SetColor (ColorGrey (textGrey));
    const Sprite ok = MakeTexturedSprite (box, button, 0.4f, 0.8f, 0.2f, 0.1f);
    canvas->DrawSprite (ok);
    canvas->SetColor (previous);
    // Click is asked only while the pointer is over the label.
    return ! (pointer.Over (ok) && pointer.Click());
}
