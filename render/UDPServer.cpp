/*
 * Runs the interface's frames on a separate thread and sends the results to a display program
 * instead of drawing them. Each pass sleeps, sends a marker, updates the measured rate and, once a
 * viewport is set and no resize is recent, runs a frame. Within a frame the textures go out while
 * the views run, and the sprites follow when all views are done, so a sprite's texture is sent
 * before it. The size, resolution and statistics are atomics because other threads set or read
 * them while the loop runs.
 */
#include "render/UDPServer.h"

#include "app/StrandelInterface.h"
#include "modules/framework/GlobalFPS.h"
#include "modules/framework/ModuleAPI.h"
#include "render/FrameSteps.h"
#include "render/RenderComponent.h"
#include "render/SpriteBatch.h"
#include "render/Texture.h"
#include "ui/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>

namespace
{
    double SecondsBetween (juce::int64 from, juce::int64 to)
    {
        return juce::Time::highResolutionTicksToSeconds (to - from);
    }

    // Sends each page's changed textures as it runs and keeps its sprite runs for the end of the
    // frame; a page in its first frame sends its textures only.
    struct RemoteFrameSink : FrameViewSink
    {
        explicit RemoteFrameSink (RemoteDisplayLink& l) : link (l) {}

        void TakeView (int layer, View& view, const std::vector<Sprite>& sprites, std::set<Texture*>& textures,
                       bool changed) override
        {
            link.SendTextures (layer, textures);
            // The marks are cleared on all three lists after the send, so only later drawing marks
            // them again.
            for (Texture* t : textures)
                for (int list = 0; list < 3; ++list)
                    t->GetList (list).changed = false;
            // The runs hold positions in the view's sprite list, not copies of the sprites, so
            // they are checked against that list again before sending.
            if (! changed)
                CutBatches (sprites, runs[&view]);
        }

        RemoteDisplayLink& link;
        std::map<View*, std::vector<SpriteBatch>> runs;
    };
}

UDPServer::UDPServer (ModuleAPI& hostApi, RenderComponent& renderLoop, juce::Component* rootComponent, int unused)
    : juce::Thread ("udpserver"), root (rootComponent), loop (renderLoop), host (hostApi), unusedArgument (unused)
{
    host.Log ("Begin initialising UDP", true);
    // The link must exist before the thread starts, because each pass uses it without a null test.
    link = std::make_unique<RemoteDisplayLink> (RemoteDisplayLink::loopback, RemoteDisplayLink::peerPort);
    host.Log ("End initialising UDP", true);
    startThread();
}

UDPServer::~UDPServer()
{
    // The thread has to stop before the link goes away, since a running pass would still send
    // through it.
    stopThread (stopWaitMs);
    link.reset();
}

void UDPServer::Detach()
{
    stopThread (stopWaitMs);
}

void UDPServer::SetViewport (int width, int height, int, int)
{
    viewportWidth.store (width);
    viewportHeight.store (height);
    // Storing the time restarts the pause, so a window being dragged to a new size holds frames
    // back until the size has settled.
    resizeTime.store (juce::Time::getHighResolutionTicks());

    juce::Component* window = root != nullptr ? root->getTopLevelComponent() : nullptr;
    const juce::Displays::Display* display = nullptr;
    if (window != nullptr && window->isOnDesktop())
        display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    // Implausible values count as no display. The previous dots per inch then stay in use, while
    // the new size stored above still takes effect.
    if (display == nullptr || display->scale < 0.5 || display->dpi < 10.0)
    {
        host.Log ("Error: No Display!", true);
        return;
    }
    juce::String line = "Display change: " + juce::String (width) + "x" + juce::String (height);
    if (display->scale == 2.0)
        line << ", Retina";
    else if (display->scale != 1.0)
        line << ", scale " << juce::String (display->scale);
    host.Log (line.toStdString(), true);
    dotsPerInch.store ((float) display->dpi);
}

bool UDPServer::GetStats (int& renderRate, int& frameRate, int& drawCalls)
{
    // Rounds the caller's value to the nearest hundred: 149 becomes 100 and 150 becomes 200.
    renderRate = (renderRate + 50) / 100 * 100;
    frameRate = (int) std::floor (passRate.load() + 0.5);
    drawCalls = runsSent.load();
    return true;
}

void UDPServer::run()
{
    while (! threadShouldExit())
        Pass();
}

void UDPServer::Pass()
{
    juce::Thread::sleep (passSleepMs);
    const int counter = ++passCount;
    // The marker goes out on each pass, including those that return before running a frame.
    link->SendPassMarker (counter);

    const juce::int64 now = juce::Time::getHighResolutionTicks();
    const double dt = SecondsBetween (lastPassTime, now);
    // A moving average in which the newest pass counts for one percent: at a rate of 100, a pass
    // of 0.005 s gives 99 + 2 = 101. The first pass measures from time zero, so its long interval
    // adds next to nothing.
    if (dt > 0.0)
        passRate.store (0.99 * passRate.load() + 0.01 / dt);
    const int fps = (int) std::floor (passRate.load() + 0.5);
    // The published rate is at least 1, even while the average is still climbing from zero.
    SetGlobalFPS (fps < 2 ? 1 : fps);
    lastPassTime = now;

    if (SecondsBetween (resizeTime.load(), now) < resizePauseSeconds)
        return;
    const int width = viewportWidth.load(), height = viewportHeight.load();
    if (width == 0 || height == 0)
        return;
    Frame (width, height);
}

void UDPServer::Frame (int width, int height)
{
    // The last size starts at 0 by 0, so the first frame always counts as a size change.
    const bool sizeChanged = width != lastWidth || height != lastHeight;
    lastWidth = width;
    lastHeight = height;
    host.SetWindowSize (width, height, dotsPerInch.load());
    rowCount.store ((float) host.GetCurrentPatch().rackRows);
    host.SetDraggedModule (0, Sprite (1, 1));

    MouseState pointer;
    if (link->ReadPointer (pointer))
        pointerEdges.Take (pointer, loop.FramePointer());

    RemoteFrameSink sink (*link);
    RunFrameViews (loop, width, height, false, sizeChanged, sink);
    // The state stays for the frames until the next record; what it said happened, happened once.
    RemotePointerEdges::Consume (loop.FramePointer());

    int runs = 0;
    for (int i = 0; i < (int) loop.GetViewCount(); ++i)
    {
        View* view = loop.GetView (i);
        const auto found = sink.runs.find (view);
        // Pages in their first frame stored no runs and are passed over here; their sprites follow
        // from the next frame on.
        if (found == sink.runs.end())
            continue;
        const std::vector<Sprite>& sprites = view->GetDrawList();
        for (const SpriteBatch& run : found->second)
        {
            // A page released this frame may leave its address to a page pushed in its place.
            if ((size_t) (run.first + run.count) > sprites.size())
                break;
            link->SendSprites (view->GetLayer(), sprites.data() + run.first, run.count, width, height);
            ++runs;
        }
    }
    runsSent.store (runs);
    loop.RaiseFrameCount();
}
