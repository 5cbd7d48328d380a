/*
 * Draws the settings menu and handles its clicks in one pass: Update paints each button, tests the
 * pointer against the sprite just drawn and acts at once. PageOfRow only builds a page; Update
 * puts it on the stack. The data folder row has no page and shows a folder instead.
 */
#include "ui/PreferencesView.h"

#include "app/UserDataFolder.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/WebBrowser.h"
#include "render/MouseState.h"
#include "ui/ConsoleView.h"
#include "ui/GraphicsSettingsView.h"
#include "ui/MainComponent.h"
#include "ui/patches/DirectoriesView.h"
#include "ui/SettingsPageParts.h"

namespace
{
    // Indexed by the Row values, so the order here must follow that enum.
    constexpr const char* preferenceLabels[PreferencesView::menuRows] = {
        "AUDIO DEVICES", "PLUGINS", "GRAPHICS SETTINGS", "DATA FOLDER", "LOG / TROUBLESHOOT", "BACK"
    };
    constexpr int audioDevicesKind = 4;
}

PreferencesView::PreferencesView (ModuleAPI& parent, MainComponent& stack) : View (parent, 1), pages (stack)
{
    ModuleAPI& canvas = *GetCanvas();
    background = MakeSettingsVeil (canvas);
    for (int row = 0; row < menuRows; ++row)
        buttons[row] = canvas.CreateButton (preferenceLabels[row], nullptr);
}

View* PreferencesView::PageOfRow (int row)
{
    ModuleAPI& host = pages.GetHostAPI();
    switch (row)
    {
        case audioDevicesRow: return pages.OpenViewOfKind (audioDevicesKind, 0);
        case pluginsRow: return new DirectoriesView (pages, pages.GetInterface());
        case graphicsRow: return new GraphicsSettingsView (host, pages);
        case logRow: return new ConsoleView (*GetCanvas(), consoleRows);
        // A null result makes Update open nothing.
        default: return nullptr;
    }
}

bool PreferencesView::Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>&)
{
    ModuleAPI& canvas = *GetCanvas();
    DrawPointerLight (canvas, pointer, 0.5f, 0.5f);
    SetColor (Color (pageColour));
    if (background != nullptr)
        canvas.DrawSprite (MakeTexturedSprite (window, background, 0.0f, 0.0f, 1.0f, 1.0f));

    // This one rectangle both places the buttons and decides which clicks count as outside.
    const Sprite menu = window.Scaled (0.5f);
    const bool standalone = canvas.GetHostInfo().hostKind == HostInfo::standalone;
    for (int row = audioDevicesRow; row <= logRow; ++row)
    {
        // Rows are placed by number, each a sixth of the menu, so skipping this one leaves a gap
        // and the others keep their places.
        if (row == audioDevicesRow && ! standalone)
            continue;
        const Sprite button = DrawSettingsButton (canvas, menu.Row (row, (float) menuRows).Scaled (0.98f),
                                                  buttons[row], { 0.0f, 0.0f, 1.0f, 1.0f });
        if (! ClickedOn (pointer, button))
            continue;
        if (row == dataFolderRow)
            RevealFolder (juce::File (juce::String::fromUTF8 (GetUserDataFolder ("Patches").c_str())));
        else if (View* page = PageOfRow (row))
            pages.OpenView (page);
    }
    // False closes the menu. A click inside it but between the buttons keeps it open.
    return ! (pointer.Click() && ! pointer.Over (menu));
}
