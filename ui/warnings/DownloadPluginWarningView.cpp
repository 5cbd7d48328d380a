/*
 * Shows two texts and a button until the first click. The constructor fixes the texts and the
 * address; each Update draws the page, tests a click against the button sprite it got back, and
 * returns false to close.
 */
#include "ui/warnings/DownloadPluginWarningView.h"

#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"
#include "ui/MainComponent.h"
#include "ui/warnings/WarningPageDrawing.h"

namespace
{
    constexpr WarningPageShape shape { 2.5f, 0.9f, 1.0f, { 0.3f, 0.8f, 0.4f, 0.1f }, false };
    constexpr uint8_t oneText = 3;
}

DownloadPluginWarningView::DownloadPluginWarningView (ModuleAPI& canvas, MainComponent& component, std::string message,
                                                      std::string body, std::string buttonLabel, std::string productPage)
    : WarningView (canvas, &component, message), address (std::move (productPage))
{
    button = GetCanvas()->CreateButton (buttonLabel.c_str(), nullptr);
    // The base received a copy of the message, so it can still be written here; the address was
    // moved, so only the member holds it now.
    WriteLine (topLine, message, oneText);
    WriteLine (middleLine, body, oneText);
    if (bottomLine != nullptr)
        bottomLine->Clear();
}

DownloadPluginWarningView::~DownloadPluginWarningView() = default;

bool DownloadPluginWarningView::Update (const Sprite& frame, MouseState& pointer, std::vector<KeyEvent>&)
{
    // Drawn before the click is tested, because the drawing yields the button's position; the
    // closing frame is therefore drawn too.
    const Sprite download = DrawWarningPage (*this, frame, pointer, shape);
    if (! pointer.Click())
        return true;
    // The address is one of the program's own: a message never chooses what is opened.
    if (button != nullptr && pointer.Over (download) && ! address.empty())
        GetCanvas()->OpenURL (address);
    return false;
}
