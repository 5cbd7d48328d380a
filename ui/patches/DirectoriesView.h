#pragma once
// The resource folders page: one row per kind of outside resource with a button that asks for a
// folder and the chosen path beside it; in the standalone program also the plug-in scans, their
// progress, the number of plug-ins found and clearing the results. APPLY lists the resources of
// the new folders once, writes "directories.txt" and closes the page.

#include "ui/View.h"

#include <string>

class MainComponent;
class StrandelInterface;
class Texture;

class DirectoriesView : public View
{
public:
    static constexpr uint32_t pageColour = 0xff608d30;
    static constexpr int resourceRows = 5;
    static constexpr const char* rowKeys[resourceRows] = { "samplebanks", "cabinets", "reverbs", "backingtracks", "tunings" };
    static constexpr const char* rowLabels[resourceRows] = { "SAMPLEBANKS (SFZ FILES)", "CABINET IRs (WAV FILES)",
                                                             "REVERB IRs (WAV FILES)", "BACKING TRACKS (AUDIO FILES)",
                                                             "TUNINGS (SCL/KBM FILES)" };
    static constexpr const char* standaloneExplanation =
        "Below you can scan your system for VST plugins. In addition it can load serveral other types of external resources as well";
    static constexpr const char* pluginExplanation =
        "Please use the STRANDEL standalone application to scan for plugins and resources. The standalone settings will also apply in the plugin.";
    static constexpr const char* saveFailedMessage = "Could not save directories.txt";

    DirectoriesView (MainComponent& stack, StrandelInterface& itf);

    // The whole file for the interface's current settings, NUL terminator included.
    static std::string DirectoriesFileText (StrandelInterface& itf);
    // Appends one entry line for a non-empty, storable setting.
    static void AppendDirectoryEntry (std::string& text, StrandelInterface& itf, const char* key);
    // Plug-in result files in the results folder, the screening list not counted.
    static int CountFoundPlugins();

    Texture* GetCountTexture() const { return countText; }
    Texture* GetPathBox (int row) const { return pathBoxes[row]; }
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

private:
    bool Button (const Sprite& window, Texture* texture, const Bounds& bounds, const MouseState& pointer);
    void PaintCount (const std::string& text);
    void PaintBox (Texture* box, const std::string& text, float grey, int font, const Bounds& textBounds);
    void UpdateProgress (const Sprite& window, const MouseState& pointer);
    // Lists the new folders' resources, then writes the file; false keeps the page open.
    bool Apply();

    MainComponent& pages;
    StrandelInterface& owner;
    bool standalone = false;
    Texture* backdrop = nullptr;
    Texture* explanation = nullptr;
    Texture* clearAllButton = nullptr;
    Texture* scanDefaultButton = nullptr;
    Texture* scanCustomButton = nullptr;
    Texture* clearButton = nullptr;
    Texture* detailsButton = nullptr;
    Texture* applyButton = nullptr;
    Texture* rowButtons[resourceRows] = {};
    Texture* countText = nullptr;
    Texture* progressBox = nullptr;
    Texture* pathBoxes[resourceRows] = {};
    std::string shownPaths[resourceRows];
    bool pathsShown = false;
    std::string progressText;
    bool wasIdle = true;
};
