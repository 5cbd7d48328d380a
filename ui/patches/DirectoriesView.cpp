/*
 * Lets the user choose resource folders and run plug-in scans. Clicks become commands on the
 * interface's queue or direct changes to its settings, and Update reads the settings back on each
 * frame, so a chosen folder appears once it has been stored. Controls are drawn and tested in the
 * same pass, while the path and progress boxes are repainted only when their text changes and the
 * count when the queue falls idle. APPLY lists the resources, then writes the settings as text and
 * closes the page.
 */
#include "ui/patches/DirectoriesView.h"

#include "app/ByteBuffer.h"
#include "app/InterfaceCommand.h"
#include "app/StrandelInterface.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/WebBrowser.h"
#include "render/MouseState.h"
#include "render/Texture.h"
#include "scanner/DiscoverResources.h"
#include "scanner/PluginScanner.h"
#include "ui/MainComponent.h"
#include "ui/PluginBrowserView.h"
#include "ui/SettingsPageParts.h"

#include <thread>

namespace
{
    // The order of the entries in the file. It differs from the order of the rows on the page and
    // adds the plug-in folder, which has no row.
    constexpr const char* fileKeyOrder[] = { "vsts", "samplebanks", "cabinets", "reverbs", "backingtracks", "tunings" };
    // One top per entry of rowKeys, in the same order; the rows are 0.05 high and so touch.
    constexpr float rowTops[DirectoriesView::resourceRows] = { 0.45f, 0.5f, 0.55f, 0.6f, 0.65f };
    constexpr Bounds directoriesTextBounds { 0.0f, 0.1f, 1.0f, 0.8f };
    constexpr int applySettleMs = 200;
    constexpr int applyStopWaitMs = 3000;

    // The apply run's lister: the page clears its busy flag once the run has had its head start.
    struct ApplyLister : DiscoverResourcesThread
    {
        void ClearBusy() { busy.store (false); }
    };

    void RevealSetting (const std::string& path)
    {
        const juce::String folder = juce::String::fromUTF8 (path.c_str());
        // An empty or relative setting opens nothing, as juce::File expects an absolute path.
        if (juce::File::isAbsolutePath (folder))
            RevealFolder (juce::File (folder));
    }
}

DirectoriesView::DirectoriesView (MainComponent& stack, StrandelInterface& itf)
    : View (stack.GetHostAPI(), 1), pages (stack), owner (itf)
{
    ModuleAPI& canvas = *GetCanvas();
    standalone = canvas.GetHostInfo().hostKind == HostInfo::standalone;
    backdrop = MakeSettingsVeil (canvas);
    explanation = MakeSettingsVeil (canvas);
    if (explanation != nullptr)
        explanation->DrawText (standalone ? standaloneExplanation : pluginExplanation, { 0.0f, 0.0f, 1.0f, 1.0f }, 0.7f, 2, 1);
    clearAllButton = canvas.CreateButton ("CLEAR ALL", nullptr);
    scanDefaultButton = canvas.CreateButton ("SCAN DEFAULT LOCATIONS", nullptr);
    scanCustomButton = canvas.CreateButton ("SCAN CUSTOM FOLDER", nullptr);
    clearButton = canvas.CreateButton ("CLEAR", nullptr);
    detailsButton = canvas.CreateButton ("SHOW DETAILS", nullptr);
    applyButton = canvas.CreateButton ("APPLY", nullptr);
    for (int row = 0; row < resourceRows; ++row)
        rowButtons[row] = canvas.CreateButton (rowLabels[row], nullptr);
    countText = canvas.CreateTexture (1);
    progressBox = canvas.CreateTexture (1);
    for (Texture*& box : pathBoxes)
        box = canvas.CreateTexture (1);
    // Painted empty here because UpdateProgress touches the box only when its text changes.
    PaintBox (progressBox, {}, 0.8f, 0, { 0.0f, 0.0f, 1.0f, 1.0f });
    PaintCount ("Found " + std::to_string (CountFoundPlugins()) + " VSTs");
}

void DirectoriesView::AppendDirectoryEntry (std::string& text, StrandelInterface& itf, const char* key)
{
    const std::string value = itf.GetSetting (key);
    // The value goes between the quotes as it stands, so it has to pass this test first. A skipped
    // key leaves no line at all.
    if (value.empty() || ! IsStorableFolderPath (value))
        return;
    text += "\n   ";
    text += key;
    text += " : \"";
    text += value;
    text += "\"";
}

std::string DirectoriesView::DirectoriesFileText (StrandelInterface& itf)
{
    // No line break after the brace, because each entry brings its own in front: a lone "vsts" set
    // to "/fx" adds a line break and then three spaces and vsts : "/fx". With nothing set, only
    // the two braces follow the title.
    std::string text = "directories : Directories\n{";
    for (const char* key : fileKeyOrder)
        AppendDirectoryEntry (text, itf, key);
    text += "\n}\n";
    text.push_back ('\0');
    return text;
}

int DirectoriesView::CountFoundPlugins()
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (GetPluginsFolder(), false, "*.txt", juce::File::findFiles))
        if (! entry.getFile().getFileName().startsWithChar ('.'))  // the scanner's leftover temporary files
            ++count;
    // One file is taken off for the screening list, without going below zero: 5 files give 4, and
    // both 1 and 0 give 0.
    return std::max (count, 1) - 1;
}

void DirectoriesView::PaintBox (Texture* box, const std::string& text, float grey, int font, const Bounds& textBounds)
{
    if (box == nullptr)
        return;
    box->Clear();
    box->DrawRectangle ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 0.1f);
    if (! text.empty())
        box->DrawText (text, textBounds, grey, 2, font);
}

void DirectoriesView::PaintCount (const std::string& text) { PaintBox (countText, text, 1.0f, 1, directoriesTextBounds); }

bool DirectoriesView::Button (const Sprite& window, Texture* texture, const Bounds& bounds, const MouseState& pointer)
{
    // The click is tested against the placed sprite, so a button without a texture still answers.
    const Sprite placed = MakeTexturedSprite (window, texture, bounds.x, bounds.y, bounds.w, bounds.h);
    if (texture != nullptr)
        GetCanvas()->DrawSprite (placed, texture, 0.0f, pointer.Over (placed) ? 1.0f : 0.0f);
    return ClickedOn (pointer, placed);
}

void DirectoriesView::UpdateProgress (const Sprite& window, const MouseState& pointer)
{
    std::string text;
    int instruments = 0;
    const bool running = GetCanvas()->GetScanProgress (text, instruments);
    // progressText is the text now on the box. A running scan that reports no text leaves the last
    // one standing; when the scan stops the box is emptied once, since progressText is empty from
    // then on.
    if (! running && ! progressText.empty())
    {
        progressText.clear();
        PaintBox (progressBox, {}, 0.8f, 0, { 0.0f, 0.0f, 1.0f, 1.0f });
    }
    else if (running && ! text.empty() && text != progressText)
    {
        progressText = text;
        PaintBox (progressBox, text, 0.8f, 0, { 0.0f, 0.0f, 1.0f, 1.0f });
    }
    if (Button (window, progressBox, { 0.32f, 0.25f, 0.6f, 0.05f }, pointer))
        RevealSetting (owner.GetSetting ("vsts"));
}

bool DirectoriesView::Apply()
{
    auto lister = std::make_unique<ApplyLister>();
    lister->Start (*GetCanvas());
    // This sleep and the wait below hold up the calling thread, so the page stands still for 200
    // ms and then for up to 3000 ms more.
    std::this_thread::sleep_for (std::chrono::milliseconds (applySettleMs));
    lister->ClearBusy();
    lister->signalThreadShouldExit();
    // On a timeout Update carries on and the page stays open, so APPLY can be pressed again.
    if (! lister->waitForThreadToExit (applyStopWaitMs))
        return false;  // the destructor waits for the walk to end; nothing is written
    lister.reset();

    // Built only after the lister has ended. The size counts the closing NUL, so that byte is
    // written to the file too.
    const std::string text = DirectoriesFileText (owner);
    ByteBuffer bytes;
    bytes.AppendBytes (text.data(), (int) text.size());
    auto folder = OpenFileTree ("Preferences", false, true);
    // The tests run in order, so the write is tried only on a valid folder. A failure shows the
    // message and still returns true, which closes the page.
    if (folder == nullptr || ! folder->IsValid() || ! folder->WriteFile ("directories.txt", bytes))
        GetCanvas()->ShowMessage (saveFailedMessage);
    return true;
}

bool DirectoriesView::Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>&)
{
    ModuleAPI& canvas = *GetCanvas();
    canvas.DrawOverlay (0.5f, 0.1f, 0.5f, 0.5f);
    SetColor (Color (pageColour));
    DrawSettingsButton (canvas, window, backdrop, { 0.0f, 0.0f, 1.0f, 1.0f });
    DrawSettingsButton (canvas, window, explanation, { 0.1f, 0.1f, 0.8f, 0.1f });

    if (standalone)
    {
        if (Button (window, scanDefaultButton, { 0.1f, 0.25f, 0.22f, 0.05f }, pointer))
            owner.PushCommand (StrandelInterface::Queue::B, new ScanForPluginsCommand (false, true, {}));
        if (Button (window, scanCustomButton, { 0.1f, 0.3f, 0.22f, 0.05f }, pointer))
            owner.PushCommand (StrandelInterface::Queue::B, new ScanForPluginsCommand (false, true, "vsts"));
    }
    UpdateProgress (window, pointer);
    DrawSettingsButton (canvas, window, countText, { 0.32f, 0.3f, 0.45f, 0.05f });
    if (Button (window, detailsButton, { 0.775f, 0.3f, 0.15f, 0.05f }, pointer))
        pages.OpenView (new PluginBrowserView (pages.GetHostAPI(), owner));
    if (standalone && Button (window, clearButton, { 0.775f, 0.35f, 0.15f, 0.05f }, pointer))
    {
        owner.SetSetting ("vsts", {});
        owner.PushCommand (StrandelInterface::Queue::B, new ScanForPluginsCommand (true, false, {}));
        // Painted at once, ahead of the queued clearing; when the queue falls idle again the files
        // are counted afresh.
        PaintCount ("Found no plugins");
    }

    for (int row = 0; row < resourceRows; ++row)
    {
        if (Button (window, rowButtons[row], { 0.1f, rowTops[row], 0.22f, 0.05f }, pointer))
            owner.PushCommand (StrandelInterface::Queue::B, new SelectFolderCommand (rowKeys[row]));
        const std::string path = owner.GetSetting (rowKeys[row]);
        // shownPaths starts out empty, so without pathsShown a row whose setting is empty would
        // never get its box painted.
        if (! pathsShown || path != shownPaths[row])
        {
            shownPaths[row] = path;
            PaintBox (pathBoxes[row], path, 1.0f, 1, directoriesTextBounds);
        }
        if (Button (window, pathBoxes[row], { 0.32f, rowTops[row], 0.6f, 0.05f }, pointer))
            RevealSetting (path);
    }
    pathsShown = true;

    // Leaves "vsts" alone; CLEAR handles that one. The path boxes were already handled above, so
    // they turn empty on the next frame.
    if (Button (window, clearAllButton, { 0.775f, 0.7f, 0.15f, 0.05f }, pointer))
        for (const char* key : { "samplebanks", "backingtracks", "reverbs", "cabinets", "tunings" })
            owner.SetSetting (key, {});

    // The order matters: during a plug-in scan the button is neither drawn nor clickable, and
    // Apply runs only on a click.
    if (! owner.IsScanningPlugins() && Button (window, applyButton, { 0.4f, 0.75f, 0.22f, 0.1f }, pointer) && Apply())
        return false;

    // Counting walks the results folder, so it is done only when the queue goes from busy to idle.
    // wasIdle starts true because the constructor has already counted.
    const bool idle = owner.IsCommandQueueIdle();
    if (idle && ! wasIdle)
        PaintCount ("Found " + std::to_string (CountFoundPlugins()) + " VSTs");
    wasIdle = idle;
    return true;
}
