#pragma once

#include <dlfcn.h>

// JUCE looks the window-manager protocol atoms up without creating them and then sets a window
// property named by them; on a bare X server (Xvfb, no window manager) nobody has made them yet,
// and the first desktop window fails with BadAtom. Creating them on a connection of our own, kept
// open so the server does not reset, before JUCE opens its display avoids that.
inline void CreateWindowManagerAtoms()
{
    static const bool done = [] {
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        const auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        const auto intern = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        const auto flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
        void* display = open != nullptr ? open (nullptr) : nullptr;
        if (display == nullptr || intern == nullptr || flush == nullptr)
            return false;
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            intern (display, name, 0);
        flush (display);
        return true;
    }();
    (void) done;
}
