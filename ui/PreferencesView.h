#pragma once
// The settings menu the rack opens with 'p': a column of buttons in the middle of the window that
// opens the other settings pages, shows the patches folder and opens the log console. A click
// outside the menu closes it.

#include "ui/View.h"

class MainComponent;
class Texture;

class PreferencesView : public View
{
public:
    static constexpr uint32_t pageColour = 0xff508820;
    static constexpr int menuRows = 6;
    static constexpr int consoleRows = 40;
    enum Row { audioDevicesRow = 0, pluginsRow, graphicsRow, dataFolderRow, logRow };

    PreferencesView (ModuleAPI& parent, MainComponent& stack);

    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

private:
    View* PageOfRow (int row);

    MainComponent& pages;
    Texture* background = nullptr;
    Texture* buttons[menuRows] = {};  // in row order; the last, "BACK", is made but not drawn
};
