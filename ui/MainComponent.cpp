/*
 * Rolls the pointer state from frame to frame, keeps the page stack from running empty and builds
 * pages by kind. BeginFrame copies the incoming pointer into the frame pointer; RunView hands that
 * copy and the keys to a page and returns its draw list. KeyPressed queues keys for the pages and
 * remembers the latest, which ForgetKey can clear under the same lock. The server queries also
 * work without a root or a server and then give a neutral answer.
 */
#include "ui/MainComponent.h"

#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/ScriptedProcessor.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/framework/ChainModule.h"
#include "render/SpriteServer.h"
#include "scanner/PluginSelectorPages.h"
#include "ui/AgreementMarker.h"
#include "engine/JuceAudioSystem.h"
#include "ui/AudioDevicesView.h"
#include "ui/EditorRootLink.h"
#include "ui/EULAView.h"
#include "ui/FactoryContent.h"
#include "ui/FileSelectorView.h"
#include "ui/PreferencesView.h"
#include "ui/modulepages/GenericPluginView.h"
#include "ui/modulepages/VidoduPluginView.h"
#include "ui/rack/Rack.h"
#include "ui/View.h"

#include <juce_events/juce_events.h>

namespace
{
    // Created on first use and shared by the whole process, so the opener can be set before a
    // MainComponent exists.
    std::function<void()>& AudioSettingsOpener()
    {
        static std::function<void()> opener;
        return opener;
    }

    SpriteServer* ServerOf (EditorRootLink* root) { return root != nullptr ? root->GetSpriteServer() : nullptr; }

    // Entry 5 is only a filler: the constructor overwrites it with a floating-point colour.
    const uint32_t schemeColours[RenderComponent::colourCount] = {
        0xff242424, 0xccffffff, 0xff222222, 0xff868686, 0xff333333, 0, 0xffee8434,
        0xffc95d63, 0xff266dd3, 0xff704890, 0xff8063ca, 0xff2e8b57, 0xff808080,
    };
    constexpr int warmGreyEntry = 5;
    constexpr int preferencesKind = 1;
    // PreferencesView has its own constant for this kind, so the two values must stay equal.
    constexpr int audioDevicesKind = 4;
}

MainComponent::MainComponent (StrandelInterface& itf, EditorRootLink* editorRoot)
    : RenderComponent (itf.GetModuleAPI()), owner (itf), root (editorRoot)
{
    for (int i = 0; i < colourCount; ++i)
        colours[i] = Color (schemeColours[i]);
    colours[warmGreyEntry] = CanvasColor (0.7f, 0.5f, 0.4f, 1.0f);
    // It rests shut or open; a click over the rack is the modules' and never moves it.
    topPanel.SetLimits (0.0, 1.0);
    topPanel.nudgeUponClick = false;
}

MainComponent::~MainComponent() = default;

float MainComponent::GetScale()
{
    auto* server = ServerOf (root);
    return server != nullptr ? server->GetScale() : 1.0f;
}

bool MainComponent::GetLayerFlag (int layer)
{
    auto* server = ServerOf (root);
    return server != nullptr && server->GetLayerFlag (layer);
}

bool MainComponent::HasRendered()
{
    auto* server = ServerOf (root);
    return server != nullptr && server->HasRendered();
}

// The three outputs stay untouched when there is no server, so check the result before reading
// them.
bool MainComponent::GetStats (int& renderRate, int& frameRate, int& drawCalls)
{
    auto* server = ServerOf (root);
    return server != nullptr && server->GetStats (renderRate, frameRate, drawCalls);
}

bool MainComponent::ScreenshotRequest()
{
    auto* server = ServerOf (root);
    return server != nullptr && server->ScreenshotRequest();
}

void MainComponent::SetAudioSettingsOpener (std::function<void()> opener) { AudioSettingsOpener() = std::move (opener); }

// Works on a copy of the opener, so moving it into the posted call leaves the stored one ready for
// the next request. With no opener set, nothing is posted.
void MainComponent::OpenAudioSettings()
{
    // It opens a window: that belongs on the message thread, whichever thread asks.
    if (auto opener = AudioSettingsOpener())
        juce::MessageManager::callAsync (std::move (opener));
}

bool MainComponent::KeyPressed (const KeyEvent& key)
{
    // A key the root takes as a shortcut still goes on to the pages.
    if (root != nullptr)
        root->KeyShortcut (key);
    GetEventFifo().Push (key);
    const std::lock_guard<std::mutex> hold (lastKeyLock);
    lastKey = key;
    return true;
}

// Succeeds at most once for a remembered key, because a match clears the record. Key code and
// modifiers must be equal, while a zero text character on either side matches any text.
bool MainComponent::ForgetKey (const KeyEvent& key)
{
    if (key.keyCode == 0 && key.modifiers == 0)
        return false;
    const std::lock_guard<std::mutex> hold (lastKeyLock);
    const bool sameText = key.textCharacter == 0 || lastKey.textCharacter == 0 || key.textCharacter == lastKey.textCharacter;
    if (key.keyCode != lastKey.keyCode || key.modifiers != lastKey.modifiers || ! sameText)
        return false;
    lastKey = {};
    return true;
}

void MainComponent::BeginFrame (int, int, bool rollPointer, bool sizeChanged)
{
    if (rollPointer)
    {
        MouseState& frame = FramePointer();
        ChangeIncomingPointer ([&] (MouseState& in) {
            // dx runs from the start of the drag, ddx from the previous frame: a dx of 12 and then
            // 15 gives 3. Unless both frames are dragging, the step stays 0.
            in.ddx = in.ddy = 0.0f;
            if (in.dragging != 0 && previousPointer.dragging != 0)
            {
                in.ddx = (float) (in.dx - previousPointer.dx);
                in.ddy = (float) (in.dy - previousPointer.dy);
            }
            // The frame pointer still holds the previous frame here, so this must come before the
            // copy below.
            in.lastwy = frame.wy;
            previousPointer = in;
            frame = in;
            // What happens once reaches the pages in exactly one frame.
            if (frame.dragRelease != 0)
            {
                // Folds the finished drag into the base position: mx 100 with dx 12 becomes 112
                // with 0, so their sum does not jump. The pages' copy, taken above, still has the
                // drag.
                in.dragRelease = 0;
                in.dragging = 0;
                in.mx += in.dx;
                in.my += in.dy;
                in.dx = in.dy = 0;
            }
            if (frame.click != 0)
                in.click = 0;
            in.justPressed = 0;
            in.wx -= frame.wx;
            in.wy -= frame.wy;
            // Counts frames, not milliseconds: it grows by one per rolled frame while the button
            // is held without dragging, and starts again from 0 otherwise.
            in.timeHeld = (frame.dragging != 0 || frame.pressed <= 0) ? 0 : previousPointer.timeHeld + 1;
        });
        ReleaseWaitingPointerEvents();
    }
    if (sizeChanged)
        ReleaseStackedViews();
    // When the last page has closed, FirstView decides afresh, so the rack follows the agreement
    // only once the marker file exists.
    if (GetViewCount() == 0)
        OpenView (FirstView());
}

const std::vector<Sprite>& MainComponent::RunView (const Sprite& rootSprite, View* view, std::vector<KeyEvent>& keys)
{
    // A widget claims the focus again in every frame while the pointer is over it.
    GetHostAPI().SetFocusParameter (PluginHostID (0), -1);
    if (! view->Frame (rootSprite, FramePointer(), keys))
        CloseView (view);
    // The list belongs to the view and is read even after CloseView, so the view must outlive that
    // call.
    return view->GetDrawList();
}

View* MainComponent::FirstView()
{
    ModuleAPI& api = GetHostAPI();
    if (! api.IsSandboxed())
    {
        const juce::File marker = AgreementMarkerFile (productName, api.GetHostInfo().version);
        if (! marker.existsAsFile())
        {
            // Runs before the agreement page is built, and again each time FirstView finds no
            // marker.
            UnpackFactoryContent (owner.GetPatchesFolder());
            return new EULAView (api, *this, productName);
        }
    }
    return new Rack (api, *this, productName, api.GetHostInfo().hostKind == HostInfo::standalone);
}

View* MainComponent::OpenViewOfKind (int kind, int slot)
{
    if (kind == preferencesKind)
        return new PreferencesView (GetHostAPI(), *this);
    if (kind == audioDevicesKind)
        return new AudioDevicesView (*this, owner, [&itf = owner] { return itf.GetDeviceAudioSystem(); });
    if (kind == 3)
        return MakePluginView (GetHostAPI(), slot);
    if (kind == ChainModule::kHeaderSelectorPage || kind == ChainModule::kTonalSelectorPage)
    {
        // The value names the chain's rack slot and the member to fill: slot * 100 + member.
        ModuleAPI& host = GetHostAPI();
        // A value of 1203 means rack slot 12, member 3, so member numbers must stay below 100.
        const SlotInfo* chain = host.GetSlotInfo (slot / 100);
        RackLayoutNode* node = chain != nullptr ? RackLayoutNode::FindParentOf (host.GetChainTree(), chain->hostId.load()) : nullptr;
        if (node == nullptr)
            return nullptr;
        return MakePluginSelectorPage (kind == ChainModule::kTonalSelectorPage, host, *this, node, slot % 100);
    }
    return nullptr;
}

// A module that declines to process (asked as if switched on) has no page; a plain processor
// gets the generic page of knobs.
View* MainComponent::MakePluginView (ModuleAPI& parent, int slot)
{
    auto processor = owner.GetSlotProcessor (slot);
    if (processor == nullptr)
        return nullptr;
    auto module = std::dynamic_pointer_cast<ModuleHostProcessor> (processor);
    if (module == nullptr)
    {
        auto plain = std::dynamic_pointer_cast<VSTHostProcessor> (processor);
        // A scripted processor gets no page, even though it may pass the cast above.
        if (plain == nullptr || dynamic_cast<ScriptedProcessor*> (processor.get()) != nullptr)
            return nullptr;
        return new GenericPluginView (parent, slot, std::move (plain));
    }
    if (! module->ShouldProcess (false))
        return nullptr;
    return new VidoduPluginView (parent, *this, slot, std::move (module));
}

View* MainComponent::OpenFileSelector (const char* folder)
{
    return new FileSelectorView (GetHostAPI(), *this, juce::File (juce::String::fromUTF8 (folder != nullptr ? folder : "")));
}

// Gives out the live record, so a reference already held sees what a later SetStyle writes.
const Canvas2::Style& MainComponent::GetStyle() { return owner.GetModuleAPI().GetStyleRecord(); }

void MainComponent::SetStyle (const Canvas2::Style& style) { owner.GetModuleAPI().GetStyleRecord() = style; }
