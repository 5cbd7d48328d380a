/*
 * Shows a two-way depth selector with an apply button and writes the choice to the style file. The
 * selector keeps the choice in memory while the page is open; only a click on apply passes it
 * through WriteStyleFile. The page then opens a message that tells whether the write worked and
 * closes itself in either case.
 */
#include "ui/GraphicsSettingsView.h"

#include "modules/framework/DataFiles.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/WarningView.h"
#include "ui/MainComponent.h"
#include "ui/SettingsPageParts.h"

#include <cstdio>

namespace
{
    // The brightness line is kept for older readers; the flat preset's background is never
    // brightened, so the value is always the plain one.
    constexpr double styleBrightness = 0.2;
}

GraphicsSettingsView::DepthSelector::DepthSelector (int initial) : chosen (initial)
{
    numVisibleItems = 3;
}

std::string GraphicsSettingsView::DepthSelector::GetItemName (int i)
{
    return i == flatItem ? "FLAT" : i == defaultItem ? "DEFAULT" : "?";
}

// The selector starts from the style in use, not from the file, so a saved change that still waits
// for a restart does not show here.
GraphicsSettingsView::GraphicsSettingsView (ModuleAPI& parent, MainComponent& stack)
    : View (parent, 1), pages (stack),
      depth (parent.GetStyle().flat ? DepthSelector::flatItem : DepthSelector::defaultItem)
{
    ModuleAPI& canvas = *GetCanvas();
    background = MakeSettingsVeil (canvas);
    caption = canvas.CreateButton ("STYLE", nullptr);
    applyButton = canvas.CreateButton ("APPLY", nullptr);
    selectorTexture = canvas.CreateTexture (1);
}

std::string GraphicsSettingsView::StyleFileText (int depthItem)
{
    char brightness[32];
    // "%f" prints six decimals, so the line reads "brightness : 0.200000".
    std::snprintf (brightness, sizeof brightness, "%f", styleBrightness);
    std::string text = "style : Style\n{";
    text += "\n   depth : ";
    text += depthItem == DepthSelector::defaultItem ? "default" : "flat";
    text += "\n   brightness : ";
    text += brightness;
    text += "\n}\n";
    // Pushed into the string itself so that size() counts it and WriteStyleFile stores the
    // terminator with the text.
    text.push_back ('\0');
    return text;
}

bool GraphicsSettingsView::WriteStyleFile (int depthItem)
{
    // A null or invalid folder ends the save here, and Update then shows failedMessage.
    auto folder = OpenFileTree ("Preferences", false, true);
    if (folder == nullptr || ! folder->IsValid())
        return false;
    const std::string text = StyleFileText (depthItem);
    return folder->WriteFile ("style.txt", text.data(), (int) text.size());
}

bool GraphicsSettingsView::Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>&)
{
    ModuleAPI& canvas = *GetCanvas();
    DrawPointerLight (canvas, pointer, 0.25f, 0.25f);
    SetColor (Color (pageColour));
    DrawSettingsButton (canvas, window, background, { 0.0f, 0.0f, 1.0f, 1.0f });

    const Sprite panel = MakePlainSprite (window, 0.1f, 0.2f, 0.8f, 0.25f);
    DrawSettingsButton (canvas, panel, caption, { 0.0f, 0.0f, 0.45f, 0.3f });
    depth.DrawSelector (canvas, MakePlainSprite (panel, 0.0f, 0.35f, 0.45f, 0.45f), selectorTexture, pointer,
                        canvas.GetStyle(), -1);

    const Sprite apply = DrawSettingsButton (canvas, window, applyButton, { 0.4f, 0.6f, 0.2f, 0.1f });
    // Until apply is clicked, each frame ends here and the page stays open with nothing written.
    if (! ClickedOn (pointer, apply))
        return true;
    const bool saved = WriteStyleFile (depth.chosen);
    pages.OpenView (new WarningView (pages.GetHostAPI(), &pages, saved ? restartMessage : failedMessage));
    return false;
}
