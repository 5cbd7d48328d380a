// What the standalone window tests ask of the X server, on the display in DISPLAY:
//   XWindowTool intern                  makes the atoms a window manager would have made before
//                                       any program starts (toolkits look them up only if they
//                                       exist; the server must run with -noreset to keep them)
//   XWindowTool geometry "title"        prints "x y width height" of the window with that title
//   XWindowTool close "title"           sends it a close request (WM_DELETE_WINDOW), as a window
//                                       manager's close button does
//   XWindowTool shot "title" file.ppm   writes the window's pixels as a binary PPM image
//   XWindowTool click "title" x y       presses and releases the first mouse button there
//   XWindowTool press "title" x y       the same through the server's own input (XTEST), as a
//                                       user's mouse would
//   XWindowTool drag "title" x y x2 y2  presses there through XTEST, moves in steps to x2 y2 and
//                                       releases there
//   XWindowTool rdrag "title" x y x2 y2 the same with the third (right) button
//   XWindowTool move "title" x y        moves the server's pointer there (XTEST), no button
//   XWindowTool key "title" keysym      focuses the window and types the key through XTEST
//                                       ("Return", "Escape", "p"; "Control_L+q" with the
//                                       modifier held)
//   XWindowTool type "title" keysym     types the key through XTEST where the focus is: the
//                                       window only names the display's window to wait on
//   XWindowTool wmclose "title"         asks the window manager to close the window
//                                       (_NET_CLOSE_WINDOW), as its close button does
//   XWindowTool protocols "title"       prints the names in the window's WM_PROTOCOLS
// Exit code 0 on success, 1 when the window is not there or the request failed, 2 for bad usage.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

namespace
{
std::string Property(Display* display, Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType,
                           &type, &format, &count, &after, &data)
            == Success
        && data != nullptr && format == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return text;
}

// The title as toolkits set it: the UTF-8 name, else the plain one (of any text type).
std::string TitleOf(Display* display, Window window)
{
    const std::string title = Property(display, window, "_NET_WM_NAME");
    return title.empty() ? Property(display, window, "WM_NAME") : title;
}

Window Find(Display* display, Window from, const std::string& title)
{
    if (TitleOf(display, from) == title)
        return from;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, from, &root, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = Find(display, children[i], title);
    if (children != nullptr)
        XFree(children);
    return found;
}

bool Geometry(Display* display, Window window, int& x, int& y, unsigned int& width, unsigned int& height)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return false;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    width = unsigned(attributes.width);
    height = unsigned(attributes.height);
    return true;
}

bool Close(Display* display, Window window)
{
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    return sent;
}

bool Click(Display* display, Window window, int x, int y)
{
    int left = 0, top = 0;
    unsigned int width = 0, height = 0;
    if (!Geometry(display, window, left, top, width, height))
        return false;
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    bool sent = true;
    for (const int type : { ButtonPress, ButtonRelease })
    {
        XEvent event;
        std::memset(&event, 0, sizeof(event));
        event.xbutton.type = type;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = left + x;
        event.xbutton.y_root = top + y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        sent = XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event)
               != 0 && sent;
        XSync(display, False);
        usleep(100000);
    }
    return sent;
}

bool Shot(Display* display, Window window, const char* path)
{
    int x = 0, y = 0;
    unsigned int width = 0, height = 0;
    if (!Geometry(display, window, x, y, width, height))
        return false;
    // Read from the root window: what is on screen there, whatever draws into the window.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    FILE* out = std::fopen(path, "wb");
    bool ok = out != nullptr;
    if (ok)
    {
        std::fprintf(out, "P6\n%u %u\n255\n", width, height);
        for (unsigned int row = 0; row < height; ++row)
            for (unsigned int column = 0; column < width; ++column)
            {
                const unsigned long pixel = XGetPixel(image, int(column), int(row));
                const unsigned char rgb[3] = { (unsigned char) ((pixel & image->red_mask) >> 16),
                                               (unsigned char) ((pixel & image->green_mask) >> 8),
                                               (unsigned char) (pixel & image->blue_mask) };
                ok = ok && std::fwrite(rgb, 1, 3, out) == 3;
            }
        ok = std::fclose(out) == 0 && ok;
    }
    XDestroyImage(image);
    return ok;
}
} // namespace
// Moves the server's pointer to x y of the window and presses the button there; the window's
// position in left and top.
bool ServerPressAt(Display* display, Window window, int x, int y, int& left, int& top, unsigned int button = Button1)
{
    unsigned int width = 0, height = 0;
    if (!Geometry(display, window, left, top, width, height))
        return false;
    XTestFakeMotionEvent(display, -1, left + x, top + y, 0);
    XSync(display, False);
    usleep(100000);
    XTestFakeButtonEvent(display, button, True, 0);
    XSync(display, False);
    return true;
}

void ServerRelease(Display* display, unsigned int button = Button1)
{
    XTestFakeButtonEvent(display, button, False, 0);
    XSync(display, False);
}

bool ServerPress(Display* display, Window window, int x, int y)
{
    int left = 0, top = 0;
    if (!ServerPressAt(display, window, x, y, left, top))
        return false;
    usleep(50000);
    ServerRelease(display);
    return true;
}

bool ServerMove(Display* display, Window window, int x, int y)
{
    int left = 0, top = 0;
    unsigned int width = 0, height = 0;
    if (!Geometry(display, window, left, top, width, height))
        return false;
    XTestFakeMotionEvent(display, -1, left + x, top + y, 0);
    XSync(display, False);
    usleep(100000);
    return true;
}

bool ServerDrag(Display* display, Window window, int x, int y, int x2, int y2, unsigned int button)
{
    int left = 0, top = 0;
    if (!ServerPressAt(display, window, x, y, left, top, button))
        return false;
    usleep(100000);
    constexpr int steps = 20;
    for (int i = 1; i <= steps; ++i)
    {
        XTestFakeMotionEvent(display, -1, left + x + (x2 - x) * i / steps, top + y + (y2 - y) * i / steps, 0);
        XSync(display, False);
        usleep(50000);
    }
    usleep(200000);
    ServerRelease(display, button);
    return true;
}

KeyCode CodeOf(Display* display, const std::string& name)
{
    const KeySym symbol = XStringToKeysym(name.c_str());
    return symbol != NoSymbol ? XKeysymToKeycode(display, symbol) : 0;
}

// "keysym", or "modifier+keysym" (say "Control_L+q"): the modifier is held while the key goes.
// focus: the window takes the input focus first (else it goes where the focus already is).
bool ServerKey(Display* display, Window window, const char* name, bool focus)
{
    const std::string text(name);
    const size_t plus = text.find('+', 1);
    const KeyCode modifier = plus != std::string::npos ? CodeOf(display, text.substr(0, plus)) : 0;
    const KeyCode code = CodeOf(display, plus != std::string::npos ? text.substr(plus + 1) : text);
    if (code == 0 || (plus != std::string::npos && modifier == 0))
        return false;
    if (focus)
    {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        usleep(100000);
    }
    if (modifier != 0)
        XTestFakeKeyEvent(display, modifier, True, 0);
    XTestFakeKeyEvent(display, code, True, 0);
    XSync(display, False);
    usleep(50000);
    XTestFakeKeyEvent(display, code, False, 0);
    if (modifier != 0)
        XTestFakeKeyEvent(display, modifier, False, 0);
    XSync(display, False);
    return true;
}

bool WindowManagerClose(Display* display, Window window)
{
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // source 2: a pager or a tool, so the window manager closes it at once
    const bool sent = XSendEvent(display, DefaultRootWindow(display), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event)
                      != 0;
    XSync(display, False);
    return sent;
}

bool PrintProtocols(Display* display, Window window)
{
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, window, &protocols, &count) == 0)
        return false;
    for (int i = 0; i < count; ++i)
    {
        char* name = protocols[i] != None ? XGetAtomName(display, protocols[i]) : nullptr;
        std::printf("%s\n", name != nullptr ? name : "None");
        if (name != nullptr)
            XFree(name);
    }
    if (protocols != nullptr)
        XFree(protocols);
    return true;
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "intern") == 0)
    {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return 1;
        for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
            XInternAtom(display, name, False);
        XSync(display, False);
        XCloseDisplay(display);
        return 0;
    }
    if (argc < 3 || (std::strcmp(argv[1], "shot") == 0 && argc < 4) || (std::strcmp(argv[1], "click") == 0 && argc < 5)
        || (std::strcmp(argv[1], "press") == 0 && argc < 5) || (std::strcmp(argv[1], "key") == 0 && argc < 4)
        || (std::strcmp(argv[1], "type") == 0 && argc < 4)
        || ((std::strcmp(argv[1], "drag") == 0 || std::strcmp(argv[1], "rdrag") == 0) && argc < 7) || (std::strcmp(argv[1], "move") == 0 && argc < 5))
    {
        std::fprintf(stderr, "usage: %s intern | geometry|close|wmclose|protocols|shot|click|press|drag|rdrag|move|key|type \"title\" [file.ppm | x y [x2 y2] | keysym]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    const Window window = Find(display, DefaultRootWindow(display), argv[2]);
    bool ok = window != 0;
    if (ok && std::strcmp(argv[1], "geometry") == 0)
    {
        int x = 0, y = 0;
        unsigned int width = 0, height = 0;
        ok = Geometry(display, window, x, y, width, height);
        if (ok)
            std::printf("%d %d %u %u\n", x, y, width, height);
    }
    else if (ok && std::strcmp(argv[1], "close") == 0)
        ok = Close(display, window);
    else if (ok && std::strcmp(argv[1], "click") == 0)
        ok = Click(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
    else if (ok && std::strcmp(argv[1], "press") == 0)
        ok = ServerPress(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
    else if (ok && std::strcmp(argv[1], "drag") == 0)
        ok = ServerDrag(display, window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                        Button1);
    else if (ok && std::strcmp(argv[1], "rdrag") == 0)
        ok = ServerDrag(display, window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                        Button3);
    else if (ok && std::strcmp(argv[1], "move") == 0)
        ok = ServerMove(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
    else if (ok && std::strcmp(argv[1], "key") == 0)
        ok = ServerKey(display, window, argv[3], true);
    else if (ok && std::strcmp(argv[1], "type") == 0)
        ok = ServerKey(display, window, argv[3], false);
    else if (ok && std::strcmp(argv[1], "wmclose") == 0)
        ok = WindowManagerClose(display, window);
    else if (ok && std::strcmp(argv[1], "protocols") == 0)
        ok = PrintProtocols(display, window);
    else if (ok && std::strcmp(argv[1], "shot") == 0)
        ok = Shot(display, window, argv[3]);
    else if (ok)
        ok = false;
    XCloseDisplay(display);
    return ok ? 0 : 1;
}
