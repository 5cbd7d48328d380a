#pragma once
// The pointer and its buttons moved on the X server itself, as a user's mouse would (XTEST,
// loaded at run time): the events reach the window through the server and JUCE's event loop.

#include <dlfcn.h>

class XTestPointer
{
public:
    XTestPointer()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        const auto open = reinterpret_cast<void* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XCloseDisplay"));
        sync = reinterpret_cast<int (*) (void*, int)> (dlsym (x11, "XSync"));
        motion = reinterpret_cast<int (*) (void*, int, int, int, unsigned long)> (dlsym (xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<int (*) (void*, unsigned int, int, unsigned long)> (dlsym (xtst, "XTestFakeButtonEvent"));
        const auto query = reinterpret_cast<int (*) (void*, int*, int*, int*, int*)> (dlsym (xtst, "XTestQueryExtension"));
        if (open == nullptr || closeDisplay == nullptr || sync == nullptr || motion == nullptr || button == nullptr
            || query == nullptr)
            return;
        display = open (nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (display != nullptr && query (display, &event, &error, &major, &minor) == 0)
        {
            closeDisplay (display);
            display = nullptr;
        }
    }
    ~XTestPointer()
    {
        if (display != nullptr)
            closeDisplay (display);
        // The libraries stay loaded: JUCE may share them.
    }

    bool IsAvailable() const { return display != nullptr; }

    // Screen coordinates.
    void MoveTo (int x, int y)
    {
        motion (display, -1, x, y, 0);
        sync (display, 0);
    }
    void Click (unsigned int which = leftButton)
    {
        button (display, which, 1, 0);
        button (display, which, 0, 0);
        sync (display, 0);
    }
    void WheelDown() { Click (wheelDownButton); }
    // A button held down while the pointer moves drags.
    void Press (unsigned int which = leftButton)
    {
        button (display, which, 1, 0);
        sync (display, 0);
    }
    void Release (unsigned int which = leftButton)
    {
        button (display, which, 0, 0);
        sync (display, 0);
    }

    static constexpr unsigned int leftButton = 1, rightButton = 3, wheelDownButton = 5;

private:
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*sync) (void*, int) = nullptr;
    int (*motion) (void*, int, int, int, unsigned long) = nullptr;
    int (*button) (void*, unsigned int, int, unsigned long) = nullptr;
};
