#pragma once
// The X server's names for the window-manager protocols (WM_PROTOCOLS, WM_DELETE_WINDOW,
// WM_TAKE_FOCUS, _NET_WM_PING), made before the toolkit opens its first window: the toolkit only
// looks up names that exist, and a window announcing none of these protocols is killed by a
// window manager's close instead of being asked to close, and is not handed the keyboard focus.
// While it lives the object keeps its own connection to the server, so the names stay made.
// Nothing happens without an X display.
#include <memory>

namespace strandel::platform
{
class WindowProtocolNames
{
public:
    WindowProtocolNames();
    ~WindowProtocolNames();
    WindowProtocolNames(const WindowProtocolNames&) = delete;
    WindowProtocolNames& operator=(const WindowProtocolNames&) = delete;

    // Whether the names were made on a display.
    bool Made() const noexcept;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace strandel::platform
