#pragma once
// The drawing style page: flat or with depth, stored in "style.txt" of the preferences folder.
// The interface reads that file only when it starts, so the page says the change waits for a
// restart.

#include "modules/framework/SlotMachineSelector.h"
#include "ui/View.h"

#include <string>

class MainComponent;
class Texture;

class GraphicsSettingsView : public View
{
public:
    static constexpr uint32_t pageColour = 0xff608d30;
    static constexpr const char* restartMessage = "The graphics settings will be changed after restarting the application.";
    static constexpr const char* failedMessage = "The graphics settings could not be saved.";

    class DepthSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        enum Item { flatItem = 0, defaultItem = 1 };
        explicit DepthSelector (int initial);
        int GetNumItems() override { return 2; }
        std::string GetItemName (int i) override;
        void DoAction (int index) override { chosen = index; }
        int SelectedIndex() override { return chosen; }

        int chosen;
    };

    GraphicsSettingsView (ModuleAPI& parent, MainComponent& stack);

    // The whole file for a depth item, NUL terminator included.
    static std::string StyleFileText (int depthItem);
    // Writes "style.txt" into the preferences folder (made when missing); false when it could not.
    static bool WriteStyleFile (int depthItem);

    DepthSelector& GetDepthSelector() { return depth; }
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

private:
    MainComponent& pages;
    DepthSelector depth;
    Texture* background = nullptr;
    Texture* caption = nullptr;
    Texture* applyButton = nullptr;
    Texture* selectorTexture = nullptr;
};
