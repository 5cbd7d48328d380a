/*
 * Lets a test open, draw and close pages without an editor window. CanvasHostAPI gives each page a
 * canvas, TestPage draws on it and writes to the test's log, and TestRenderLoop fills in what
 * RenderComponent leaves to its subclasses. In a frame BeginFrame takes over the pointer, then
 * RunView runs the page with it and queues a close if the page answers false. The log is held by
 * reference and written to even in the page's destructor, so it must outlive the pages and the
 * loop that releases them.
 */
#pragma once
// Pages and a render loop for tests: pages log their closes and releases and what each frame
// handed them; the loop runs a page as the editor's loop does and batches through the atlas.

#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/SecretModuleAPI.h"
#include "render/RenderComponent.h"
#include "render/SpriteBatcher.h"
#include "ui/View.h"

#include <string>
#include <vector>

// A host-level API whose children are real page canvases.
class CanvasHostAPI : public FakeModuleAPI
{
public:
    ModuleAPI* CreateChildAPI() override { return new SecretModuleAPI (*this, 0); }
};

class TestPage : public View
{
public:
    TestPage (ModuleAPI& host, std::string pageName, int layer, std::vector<std::string>& eventLog, int textures = 0)
        : View (host, layer), name (std::move (pageName)), log (eventLog)
    {
        for (int i = 0; i < textures; ++i)
        {
            // The cast is unchecked, so the host must hand out canvases whose textures are
            // SecretTexture objects, as CanvasHostAPI does.
            auto* t = static_cast<SecretTexture*> (GetCanvas()->CreateTexture (SecretTexture::lit));
            t->DrawRectangle ({ 0.1f, 0.1f, 0.8f, 0.8f }, 0.1f, 0.0f, 0.5f);
            drawn.push_back (t);
        }
    }
    ~TestPage() override { log.push_back ("release " + name); }

    void OnClose() override { log.push_back ("close " + name); }
    bool BlocksPointer() const override { return blocks; }

    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override
    {
        // One entry is added per update, so index n in both lists belongs to the same frame.
        seenMute.push_back (pointer.mute);
        seenKeys.push_back ((int) keys.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            GetCanvas()->DrawSprite (window, *drawn[i], { 0.1f * (float) i, 0.0f, 0.1f, 0.1f }, 0.0f);
        // The page never asks to close by itself; a test closes it through the loop.
        return true;
    }

    std::string name;
    std::vector<std::string>& log;
    std::vector<SecretTexture*> drawn;
    bool blocks = true;
    std::vector<int> seenMute;
    std::vector<int> seenKeys;
};

class TestRenderLoop : public RenderComponent
{
public:
    explicit TestRenderLoop (ModuleAPI& host) : RenderComponent (host), batcher (host) {}

    float GetScale() override { return 1.0f; }
    bool GetLayerFlag (int layer) override { return batcher.GetLayerFlag (layer); }
    bool HasRendered() override { return false; }
    bool GetStats (int&, int&, int&) override { return false; }
    void OpenAudioSettings() override {}
    bool ScreenshotRequest() override { return false; }
    bool KeyPressed (const KeyEvent& key) override { return GetEventFifo().Push (key); }
    bool ForgetKey (const KeyEvent&) override { return false; }
    MouseState GetPointerState() override { return CopyIncomingPointer(); }
    void BeginFrame (int, int, bool rollPointer, bool) override
    {
        // Without the roll the page sees the pointer of the previous frame again.
        if (rollPointer)
            FramePointer() = CopyIncomingPointer();
    }
    const std::vector<Sprite>& RunView (const Sprite& root, View* view, std::vector<KeyEvent>& keys) override
    {
        // CloseView only queues the page, which is released later in CollectClosedViews, so its
        // draw list can still be returned below.
        if (! view->Frame (root, FramePointer(), keys))
            CloseView (view);
        return view->GetDrawList();
    }
    View* OpenViewOfKind (int, int) override { return nullptr; }
    View* OpenFileSelector (const char*) override { return nullptr; }

    SpriteBatcher batcher;
};
