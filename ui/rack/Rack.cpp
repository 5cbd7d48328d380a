/*
 * Runs the editor's base page as a fixed sequence per frame: queued action, background, audio
 * check, messages, child page, keys. WatchAudio decides whether TakeMessage may run, so a pending
 * message waits while the audio is unhealthy or patches are being stepped. Pages opened from here
 * go on the page stack in pages, where place 1 is the one directly above the rack. The child is
 * not on that path: the rack owns it, runs it itself and copies its output.
 */
#include "ui/rack/Rack.h"

#include "app/StrandelInterface.h"
#include "modules/framework/ModuleAPI.h"
#include "render/PlatformKeys.h"
#include "render/Texture.h"
#include "render/WarningView.h"
#include "ui/MainComponent.h"
#include "ui/rack/ModulesView.h"
#include "ui/patches/PatchSelectorView.h"
#include "ui/rack/PatchStepperView.h"
#include "ui/rack/RackMessages.h"
#include "ui/warnings/BufferSizeWarningView.h"

#include <utility>

namespace
{
    constexpr float backgroundGrey = 0.05f;
    constexpr float chainScale = 0.85f;
    constexpr int remoteSlot = 5;
    constexpr int modulePage = 3;
    constexpr int preferencesPage = 1;
}

Rack::Rack (ModuleAPI& hostApi, MainComponent& component, std::string, bool isStandalone)
    : View (hostApi, 0), pages (component), standalone (isStandalone)
{
    background = GetCanvas()->CreateTexture (1);
    if (background != nullptr)
        background->GetList (0).ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, ColorGrey (backgroundGrey));
}

Rack::~Rack()
{
    // The queued action captures this, so it is discarded before the rack's members go.
    pendingAction = nullptr;
    child.reset();
}

// An empty place 1 gives a null pointer, and dynamic_cast of null is null, so it counts as no
// warning.
bool Rack::WarningShown() const { return dynamic_cast<WarningView*> (pages.ViewAt (1)) != nullptr; }

bool Rack::Update (const Sprite& frame, MouseState& pointer, std::vector<KeyEvent>& keys)
{
    if (pendingAction)
    {
        // The member is emptied before the call, so an action that queues another one does not
        // have it wiped afterwards. The rest of the frame is skipped, since the action may have
        // changed the page stack.
        const auto action = std::exchange (pendingAction, nullptr);
        action();
        return true;
    }

    ModuleAPI& canvas = *GetCanvas();
    Sprite light = frame;
    light.kind = Sprite::light;
    light.xx = 0.5f;
    light.yy = 3.0f;
    light.ww = 0.5f;
    light.hh = 1.0f;
    canvas.DrawSprite (light);
    if (background != nullptr)
        canvas.DrawSprite (MakeTexturedSprite (frame, background, 0.0f, 0.0f, 1.0f, 1.0f));

    // The stepper page is opened only when it is not already at place 1 and no page waits to open;
    // without the second test another one would be queued in each frame until the first appeared.
    if (! WatchAudio())
        TakeMessage();
    else if (canvas.GetStepperFlag() != 0 && dynamic_cast<PatchStepperView*> (pages.ViewAt (1)) == nullptr
             && pages.GetPendingOpenCount() == 0)
        pages.OpenView (new PatchStepperView (pages.GetHostAPI()));

    // When MakeChild returns null, the child stays empty and the attempt is repeated next frame.
    if (child == nullptr)
        child.reset (MakeChild());

    if (pages.GetLayerFlag (0))
        canvas.Log (gpuMemoryNote, true);

    // The remote edition's slot may be empty: then there is nothing to run.
    if (child != nullptr && ! child->Frame (frame, pointer, keys))
        DropOutdatedChild();
    else if (child != nullptr)
    {
        // What the child drew sits in its own canvas. Its sprites are appended after the
        // background, and its widgets are handed over with them.
        ModuleAPI& drawn = *child->GetCanvas();
        for (const Sprite& s : drawn.GetDrawList())
            canvas.AddRawSprite (s);
        for (const WidgetRecord& w : drawn.GetWidgets())
            canvas.AddWidget (w);
    }

    // The child was given the same vector by reference, so a key it removed does not reach the
    // rack.
    for (const KeyEvent& key : keys)
        Key (key);
    return true;
}

void Rack::DropOutdatedChild()
{
    // A fresh view is built next frame, with a fresh watch of the audio, as when the whole rack
    // was rebuilt; the page over it may point into the old rack and closes. This frame's keys
    // still reach the rack, so a key pressed as a load finishes is not lost.
    child.reset();
    history = FramePositionHistory();
    if (View* above = pages.ViewAt (1))
        pages.CloseView (above);
}

bool Rack::WatchAudio()
{
    ModuleAPI& canvas = *GetCanvas();
    AudioHealth health;
    canvas.GetSampleRate (health.sampleRate, health.blockSize);
    canvas.GetHostBuffering (health.hostBlockSize, health.bufferedExcess);
    // Added before Spread is read, so the current frame's play head position counts in the health
    // check.
    history.Add (canvas.GetPlayHead().frameIndex);
    health.stallSpread = history.Spread();

    if (! health.Healthy())
    {
        // Never over another page, shown or queued.
        if (! WarningShown() && pages.GetViewCount() + pages.GetPendingOpenCount() <= 1)
            pages.OpenView (new BufferSizeWarningView (canvas, pages, standalone, health.sampleRate, health.blockSize,
                                                       health.hostBlockSize, health.bufferedExcess, health.stallSpread));
        return true;
    }
    // The test is for this one page type, so other pages stay open when the audio is healthy.
    if (dynamic_cast<BufferSizeWarningView*> (pages.ViewAt (1)) != nullptr)
    {
        pages.CloseAllViews();  // a fresh rack starts next frame
        return true;
    }
    // The patch stepper page comes with its own work; while stepping, messages wait.
    return canvas.GetStepperFlag() != 0;
}

void Rack::TakeMessage()
{
    ModuleAPI& canvas = *GetCanvas();
    const std::string message = canvas.TakeMessage();
    if (message.empty())
        return;
    // Tested before WarningShown, so running out of graphics memory is acted on even while a
    // warning is open. Closing the views makes the rack start again with the raised row count.
    if (IsGraphicsMemoryMessage (message))
    {
        // More rows make smaller panels, which need less texture memory.
        ++canvas.GetCurrentPatch().rackRows;
        pages.CloseAllViews();
        return;
    }
    if (WarningShown())
        return;  // one warning at a time: the newer message is dropped
    pages.OpenView (MakeMessagePage (message, canvas, pages));
}

// The caller stores the result in child, whose deleter calls Release. It may be null for the
// remote product; otherwise a ModulesView is built, with two rows only for "Brindle".
View* Rack::MakeChild()
{
    ModuleAPI& canvas = *GetCanvas();
    const std::string& product = canvas.GetHostInfo().name;
    if (product == "Strandel Remote")
        return pages.OpenViewOfKind (modulePage, remoteSlot);
    return new ModulesView (canvas, pages, product == "Brindle", chainScale);
}

bool Rack::Key (KeyEvent key)
{
    ModuleAPI& canvas = *GetCanvas();
    const PlatformKeys& keys = GetPlatformKeys();
    const bool plain = key.modifiers == 0;
    if (key.keyCode == keys.left && plain)
    {
        const int index = canvas.GetFrameIndex();
        // Stepping back stops at index 0, where the key changes nothing.
        if (index > 0)
            canvas.SetFrameIndex (index - 1);
        return false;
    }
    if (key.keyCode == keys.right && plain)
    {
        canvas.SetFrameIndex (canvas.GetFrameIndex() + 1);
        return false;
    }
    if (key.textCharacter == 'r')
    {
        pages.CloseView (this);
        return true;
    }
    if (key.textCharacter == 'p' && ! pendingAction)
    {
        // Opening is put off to the start of the next Update, outside this frame's key loop. A
        // second 'p' before then finds the action queued and falls through to the tests below.
        // OpenViewOfKind may return null, and then nothing is opened.
        pendingAction = [this] {
            if (View* preferences = pages.OpenViewOfKind (preferencesPage, 0))
                pages.OpenView (preferences);
        };
        return true;
    }
    if (key.keyCode == keys.returnKey && plain)
    {
        pages.OpenView (new PatchSelectorView (pages.GetHostAPI(), pages));
        return true;
    }
    if (key.keyCode == keys.backspace && plain)
    {
        // The key counts as used even when no parameter has the focus; only the disconnecting is
        // skipped then.
        int host = 0, parameter = -1;
        if (canvas.GetFocusParameter (host, parameter))
            canvas.Disconnect (PluginHostID (host), parameter, 0);
        return true;
    }
    return false;
}
