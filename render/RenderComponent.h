#pragma once
// The base render loop: the two-level page stack with its queued opens and closes (applied only
// after every page has drawn, so sprite lists and textures stay valid for the whole frame), the
// three pointer states with the mouse events waiting for a later frame, the key queue, a colour
// scheme and the frame counter. The per-frame start,
// running a page, building pages and key handling are left to the owner of the pages.

#include "render/CanvasColor.h"
#include "render/EventFifo.h"
#include "render/PointerEventQueue.h"
#include "render/RenderLoop.h"

#include <juce_core/juce_core.h>

class ModuleAPI;

class RenderComponent : public RenderLoop
{
public:
    static constexpr int colourCount = 13;

    explicit RenderComponent (ModuleAPI& hostApi);
    ~RenderComponent() override;  // releases every stacked and every waiting page

    size_t GetViewCount() const override { return stack.size(); }
    size_t GetPendingOpenCount() const override { return pendingOpens.size(); }
    size_t GetPendingCloseCount() const override { return pendingCloses.size(); }
    View* GetView (int index) const override;
    View* ViewAt (int index) const override { return GetView (index); }
    int GetFrameCount() const override { return frameCounter; }
    void OpenView (View* view) override;
    void CloseView (View* view) override;
    void CloseAllViews() override;
    bool AcceptsMouseEvent (const juce::MouseEvent&) override { return true; }
    void BeginFrame (int, int, bool, bool) override {}
    const Canvas2::Style& GetStyle() override { return DefaultStyle(); }
    void SetStyle (const Canvas2::Style&) override {}

    // Applies the queued closes, then the queued opens, keeping at most two pages.
    void CollectClosedViews();
    // Releases every stacked page at once, unqueued and untold (the window changed size).
    void ReleaseStackedViews();
    void RaiseFrameCount() { ++frameCounter; }

    // The pointer state of this frame, read by every page.
    MouseState& FramePointer() { return framePointer; }
    // The frame start rolls the incoming state through this, under the short lock that the mouse
    // events and the copy share.
    template <typename Change>
    void ChangeIncomingPointer (Change&& change)
    {
        const juce::SpinLock::ScopedLockType hold (incomingLock);
        change (incomingPointer);
    }
    MouseState CopyIncomingPointer() const;
    // Message thread: a window mouse event joins the incoming state at once, unless events wait
    // already or it must wait behind a release that no frame has taken yet (PointerEvent::
    // WaitsBehind). Then it waits, in order, for a later frame: on a slow machine a move, a press
    // or a click that comes between two frames after a release would otherwise be merged into
    // that release and lost.
    void TakePointerEvent (const PointerEvent& event);
    // Frame start, after the incoming state has been rolled into the frame: the waiting events
    // join it, up to the first that must wait behind a release again.
    void ReleaseWaitingPointerEvents();
    EventFifo& GetEventFifo() { return events; }
    ModuleAPI& GetHostAPI() { return host; }

    static const Canvas2::Style& DefaultStyle();

    CanvasColor colours[colourCount];

protected:
    MouseState previousPointer;

private:
    void Remove (std::vector<View*>& list, View* view);

    ModuleAPI& host;
    std::vector<View*> stack;
    std::vector<View*> pendingOpens;
    std::vector<View*> pendingCloses;
    int frameCounter = 0;
    MouseState framePointer;
    MouseState incomingPointer;
    PointerEventQueue waitingPointer;
    mutable juce::SpinLock incomingLock;  // guards the incoming state and the waiting events
    EventFifo events;
};
