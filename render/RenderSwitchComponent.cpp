/*
 * Ties the editor window to the page loop and to the server that draws it. The constructor makes
 * the loop first, because either server is given it, and then starts a timer that handles keyboard
 * focus and the introduction. Mouse events pass through the loop's own acceptance test before they
 * change its pointer state, while keys go to the loop directly. The destructor takes things down
 * in a fixed order.
 */
#include "render/RenderSwitchComponent.h"

#include "app/StrandelInterface.h"
#include "render/EditorFileDrops.h"
#include "render/EditorPointerInput.h"
#include "render/EditorShortcuts.h"
#include "render/GLServer.h"
#include "render/IntroductionPatch.h"
#include "render/PlatformKeys.h"
#include "render/SharedLookAndFeel.h"
#include "render/STLookAndFeel.h"
#include "render/UDPServer.h"
#include "ui/MainComponent.h"

RenderSwitchComponent::RenderSwitchComponent (StrandelInterface& owner) : itf (owner)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    renderLoop = std::make_unique<MainComponent> (itf, this);
    ModuleAPI& host = itf.GetModuleAPI();
    if (itf.IsRemoteDisplay())
        server = std::make_unique<UDPServer> (host, *renderLoop, this, 0);
    else
        server = std::make_unique<GLServer> (&host, renderLoop.get(), this, 0);
    lookAndFeel = AcquireSharedLookAndFeel (fonts);
    startTimer (timerIntervalMs);
}

RenderSwitchComponent::~RenderSwitchComponent()
{
    // The timer stops first, so no tick reaches members that are being destroyed. The server
    // object goes last, so GetSpriteServer still returns a live one while the pages are destroyed.
    stopTimer();
    // No frame may run while the pages are taken down.
    server->Detach();
    renderLoop.reset();
    lookAndFeel.reset();
    server.reset();
}

void RenderSwitchComponent::paint (juce::Graphics& g)
{
    // The component is declared opaque, so it has to fill its whole area itself.
    g.fillAll (juce::Colours::black);
}

void RenderSwitchComponent::resized()
{
    // JUCE may report a size while no server exists, and then there is no viewport to set.
    if (server == nullptr)
        return;
    int clientWidth = 0, clientHeight = 0;
    if (auto* peer = getPeer())
    {
        // The window's bounds are scaled to physical pixels: a width of 800 at a factor of 1.5
        // gives 1200. The component's own size is passed unscaled, and without a peer the client
        // size stays 0 by 0.
        const double physical = peer->getPlatformScaleFactor();
        clientWidth = juce::roundToInt (peer->getBounds().getWidth() * physical);
        clientHeight = juce::roundToInt (peer->getBounds().getHeight() * physical);
    }
    server->SetViewport (getWidth(), getHeight(), clientWidth, clientHeight);
}

void RenderSwitchComponent::mouseMove (const juce::MouseEvent& e)
{
    if (renderLoop->AcceptsMouseEvent (e))
        EditorPointerInput::Move (*renderLoop, renderLoop->GetScale(), e.position.x, e.position.y);
}

void RenderSwitchComponent::mouseDown (const juce::MouseEvent& e)
{
    if (renderLoop->AcceptsMouseEvent (e))
        EditorPointerInput::Down (*renderLoop, e.mods.isRightButtonDown());
}

void RenderSwitchComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! renderLoop->AcceptsMouseEvent (e))
        return;
    // The distance is measured from where the button went down, not from the previous drag event.
    const juce::Point<float> distance = e.position - e.mouseDownPosition;
    EditorPointerInput::Drag (*renderLoop, renderLoop->GetScale(), e.mouseWasDraggedSinceMouseDown(), distance.x,
                              distance.y);
}

void RenderSwitchComponent::mouseUp (const juce::MouseEvent& e)
{
    // JUCE keeps the released button in the modifiers of an up event, so the right button can
    // still be told here.
    if (renderLoop->AcceptsMouseEvent (e))
        EditorPointerInput::Up (*renderLoop, e.mods.isRightButtonDown(), e.mouseWasDraggedSinceMouseDown());
}

void RenderSwitchComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (renderLoop->AcceptsMouseEvent (e))
        EditorPointerInput::Wheel (*renderLoop, wheel.deltaX, wheel.deltaY);
}

bool RenderSwitchComponent::keyPressed (const juce::KeyPress& key)
{
    // The result tells JUCE whether the key was used; an unused one is offered to the parent
    // components.
    return renderLoop->KeyPressed (ToKeyEvent (key));
}

bool RenderSwitchComponent::KeyShortcut (const KeyEvent& key)
{
    return EditorShortcuts::Run (itf, key);
}

void RenderSwitchComponent::timerCallback()
{
    // While the editor is hidden the first tick is not used up and the introduction does not
    // advance, so both wait until it is showing.
    if (! isShowing())
        return;
    // The keys come to the rack at the first tick, and again whenever the window holds the focus
    // while nothing in it but the window itself takes them (a dialog that had them has closed and
    // the regained focus went to the window, which wants keys but passes them on to nobody).
    const auto* peer = getPeer();
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (firstTick
        || ((focused == nullptr || focused == getTopLevelComponent()) && peer != nullptr && peer->isFocused()))
    {
        firstTick = false;
        grabKeyboardFocus();
    }
    introduction.Tick();
}

bool RenderSwitchComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return EditorFileDrops::IsInterested (itf.GetModuleAPI(), files);
}

void RenderSwitchComponent::filesDropped (const juce::StringArray& files, int, int)
{
    EditorFileDrops::Drop (itf, files);
}
