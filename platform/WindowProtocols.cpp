#include "platform/WindowProtocols.h"

#include <juce_core/juce_core.h>

namespace strandel::platform
{
// The X library is loaded at run time, as the toolkit loads it: no link-time dependency.
struct WindowProtocolNames::Connection
{
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using CloseDisplay = int (*) (void*);

    juce::DynamicLibrary library;
    void* display = nullptr;
    CloseDisplay close = nullptr;

    ~Connection()
    {
        if (display != nullptr && close != nullptr)
            close(display);
    }
};

WindowProtocolNames::WindowProtocolNames()
{
#if JUCE_LINUX
    auto c = std::make_unique<Connection>();
    if (!c->library.open("libX11.so.6"))
        return;
    const auto open = reinterpret_cast<Connection::OpenDisplay>(c->library.getFunction("XOpenDisplay"));
    const auto intern = reinterpret_cast<Connection::InternAtom>(c->library.getFunction("XInternAtom"));
    c->close = reinterpret_cast<Connection::CloseDisplay>(c->library.getFunction("XCloseDisplay"));
    if (open == nullptr || intern == nullptr || c->close == nullptr || (c->display = open(nullptr)) == nullptr)
        return;
    // XInternAtom waits for the server's answer, so each name exists once it returns.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING" })
        intern(c->display, name, 0);
    connection = std::move(c);
#endif
}

WindowProtocolNames::~WindowProtocolNames() = default;

bool WindowProtocolNames::Made() const noexcept { return connection != nullptr; }
} // namespace strandel::platform
