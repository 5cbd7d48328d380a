/*
 * Holds the open pages and the pointer state between frames. Opening and closing only queue a
 * page; CollectClosedViews later changes the stack and releases what leaves it. Pointer events
 * take one of two ways under a shared lock: straight into the incoming state, or into a queue that
 * is emptied in order at a later frame start.
 */
#include "render/RenderComponent.h"

#include "ui/View.h"

#include <algorithm>

namespace
{
    bool Contains (const std::vector<View*>& list, const View* view)
    {
        return std::find (list.begin(), list.end(), view) != list.end();
    }

    constexpr size_t stackLimit = 2;
}

RenderComponent::RenderComponent (ModuleAPI& hostApi) : host (hostApi)
{
    std::fill (std::begin (colours), std::end (colours), Color (0xff000000));
}

RenderComponent::~RenderComponent()
{
    for (View* v : stack)
        v->Release();
    // A page may be both stacked and queued for opening, and must be released once only. The close
    // queue needs no pass, as its pages are still on the stack.
    for (View* v : pendingOpens)
        if (! Contains (stack, v))
            v->Release();
}

View* RenderComponent::GetView (int index) const
{
    return index >= 0 && static_cast<size_t> (index) < stack.size() ? stack[static_cast<size_t> (index)] : nullptr;
}

void RenderComponent::OpenView (View* view)
{
    if (view != nullptr && ! Contains (pendingOpens, view))
        pendingOpens.push_back (view);
}

void RenderComponent::CloseView (View* view)
{
    if (view == nullptr)
        return;
    // Closing a page that is not on top closes the whole stack.
    if (stack.empty() || stack.back() != view)
    {
        CloseAllViews();
        return;
    }
    if (! Contains (pendingCloses, view))
    {
        // The page hears of its closing at once, but stays on the stack and alive until
        // CollectClosedViews. The queue check keeps a second call from telling it again.
        view->OnClose();
        pendingCloses.push_back (view);
    }
}

void RenderComponent::CloseAllViews()
{
    for (View* v : stack)
    {
        if (! Contains (pendingCloses, v))
        {
            v->OnClose();
            pendingCloses.push_back (v);
        }
    }
}

void RenderComponent::Remove (std::vector<View*>& list, View* view)
{
    list.erase (std::remove (list.begin(), list.end(), view), list.end());
}

void RenderComponent::CollectClosedViews()
{
    for (View* v : pendingCloses)
    {
        Remove (stack, v);
        // A page queued again for opening after it was closed is gone with it.
        Remove (pendingOpens, v);
        v->Release();
    }
    pendingCloses.clear();
    if (pendingOpens.empty())
        return;

    // Makes room from the top of the stack first: with two pages stacked and one waiting, the top
    // one goes and the new one takes its place. Once the stack is empty, the oldest waiting pages
    // go.
    while (stack.size() + pendingOpens.size() > stackLimit)
    {
        if (! stack.empty())
        {
            View* top = stack.back();
            stack.pop_back();
            Remove (pendingOpens, top);
            top->Release();
        }
        else
        {
            View* oldest = pendingOpens.front();
            pendingOpens.erase (pendingOpens.begin());
            oldest->Release();
        }
    }
    for (View* v : pendingOpens)
        if (! Contains (stack, v))
            stack.push_back (v);
    pendingOpens.clear();
}

void RenderComponent::ReleaseStackedViews()
{
    for (View* v : stack)
    {
        // Clearing the page from both queues keeps a later CollectClosedViews from touching a
        // released pointer.
        Remove (pendingCloses, v);
        Remove (pendingOpens, v);
        v->Release();
    }
    stack.clear();
}

MouseState RenderComponent::CopyIncomingPointer() const
{
    const juce::SpinLock::ScopedLockType hold (incomingLock);
    return incomingPointer;
}

void RenderComponent::TakePointerEvent (const PointerEvent& event)
{
    const juce::SpinLock::ScopedLockType hold (incomingLock);
    // While anything waits, a new event must queue too, or it would overtake the earlier ones.
    if (waitingPointer.IsEmpty() && ! event.WaitsBehind (incomingPointer))
    {
        event.ApplyTo (incomingPointer);
        return;
    }
    // Only a flood of presses within one frame fills the queue: the oldest is merged as it comes.
    PointerEvent oldest;
    if (waitingPointer.IsFull() && waitingPointer.Pop (oldest))
        oldest.ApplyTo (incomingPointer);
    waitingPointer.Push (event);
}

void RenderComponent::ReleaseWaitingPointerEvents()
{
    const juce::SpinLock::ScopedLockType hold (incomingLock);
    PointerEvent event;
    // The event is only peeked at until it may be applied, so one that must wait keeps its place
    // at the head.
    while (waitingPointer.Peek (event) && ! event.WaitsBehind (incomingPointer))
    {
        event.ApplyTo (incomingPointer);
        waitingPointer.Pop (event);
    }
}

const Canvas2::Style& RenderComponent::DefaultStyle()
{
    static const Canvas2::Style style {};
    return style;
}

