#pragma once
// The editor's render loop: the page stack over the host interface's module API. It builds the
// first page (the agreement on a version's first run, else the rack), builds pages on request,
// rolls the pointer state from frame to frame and routes key presses to the pages. The server
// queries go to the editor root's sprite server.

#include "modules/framework/Scroller.h"
#include "render/RenderComponent.h"

#include <functional>
#include <mutex>
#include <string>

class EditorRootLink;
class StrandelInterface;

class MainComponent : public RenderComponent
{
public:
    static constexpr const char* productName = "Strandel 3";

    MainComponent (StrandelInterface& owner, EditorRootLink* root);
    ~MainComponent() override;

    float GetScale() override;
    bool GetLayerFlag (int layer) override;
    bool HasRendered() override;
    bool GetStats (int& renderRate, int& frameRate, int& drawCalls) override;
    // Opens the standalone program's audio device dialog on the message thread; nothing in a plug-in.
    void OpenAudioSettings() override;
    bool ScreenshotRequest() override;
    // Message thread: the root's shortcuts first, then the pages.
    bool KeyPressed (const KeyEvent& key) override;
    bool ForgetKey (const KeyEvent& key) override;
    MouseState GetPointerState() override { return CopyIncomingPointer(); }
    void BeginFrame (int width, int height, bool rollPointer, bool sizeChanged) override;
    const std::vector<Sprite>& RunView (const Sprite& root, View* view, std::vector<KeyEvent>& keys) override;
    // Build a page without opening it; null for a kind that has no page.
    View* OpenViewOfKind (int kind, int slot) override;
    View* OpenFileSelector (const char* folder) override;
    const Canvas2::Style& GetStyle() override;
    void SetStyle (const Canvas2::Style& style) override;

    // The page a frame starts with when the stack is empty.
    View* FirstView();
    // The page of the module in a rack slot; null for an empty slot or a module without one.
    View* MakePluginView (ModuleAPI& parent, int slot);

    StrandelInterface& GetInterface() { return owner; }
    // The rack's top panel: 0 closed, 1 open. It outlives the rack pages that slide it.
    VoderirModule::Scroller& GetTopPanel() { return topPanel; }

    // The standalone shell says how its audio device dialog opens; the plug-in leaves it unset.
    static void SetAudioSettingsOpener (std::function<void()> opener);

private:
    StrandelInterface& owner;
    EditorRootLink* root;
    std::mutex lastKeyLock;
    KeyEvent lastKey;
    VoderirModule::Scroller topPanel;
};
