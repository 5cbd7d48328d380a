/*
 * Fills the window with the first scheme colour: the constructor records one full-size rectangle
 * in a texture, and Update stretches it over the window in each frame, ignores pointer and keys
 * and never asks to close.
 */
#include "ui/RackStandInView.h"

#include "modules/framework/ModuleAPI.h"
#include "render/Texture.h"
#include "ui/MainComponent.h"

RackStandInView::RackStandInView (ModuleAPI& parent, MainComponent& pages, std::string productName, bool standalone)
    : View (parent, 0), product (std::move (productName)), isStandalone (standalone)
{
    background = GetCanvas()->CreateTexture (1);
    if (background != nullptr)
        background->GetList (0).ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, pages.colours[0]);
}

bool RackStandInView::Update (const Sprite& window, MouseState&, std::vector<KeyEvent>&)
{
    if (background != nullptr)
        GetCanvas()->DrawSprite (window, *background, { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f);
    return true;
}
