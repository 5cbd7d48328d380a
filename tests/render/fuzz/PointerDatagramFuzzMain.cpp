// The remote display's pointer reader over random datagrams and sender addresses, under
// AddressSanitizer and UndefinedBehaviorSanitizer, without JUCE: only a complete 'M' from a
// loopback sender may change the pointer state, and then only within the coordinate limits; the
// same record taken twice in a row by the edge keeper gives its edges once at most.
// Runs `RUNS SEED` seeded inputs: a flag byte, a sender address, then the datagram.
#include "render/MouseState.h"
#include "render/PointerDatagram.h"
#include "render/RemotePointerEdges.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

bool Same(const MouseState& a, const MouseState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool HasEdge(const MouseState& m) { return m.justPressed != 0 || m.click != 0 || m.dragRelease != 0; }

bool RunOne(const Bytes& sender, const Bytes& datagram, RemotePointerEdges& edges)
{
    const std::string address(sender.begin(), sender.end());
    const bool loopback = PointerDatagram::IsLoopbackAddress(address.c_str());
    // Exact copies, so that a read past the end is caught.
    auto* bytes = static_cast<uint8_t*>(std::malloc(datagram.empty() ? 1 : datagram.size()));
    if (! datagram.empty())
        std::memcpy(bytes, datagram.data(), datagram.size());

    MouseState state;
    state.dragging = state.rightDown = state.mute = state.timeHeld = 7;
    state.mx = state.my = state.dx = state.dy = -5;
    state.wx = state.wy = state.lastwy = state.ddx = 2.5f;
    const MouseState before = state;
    const bool read = PointerDatagram::Read(bytes, datagram.size(), loopback, state);
    std::free(bytes);

    const bool complete = loopback && datagram.size() >= PointerDatagram::size && datagram[0] == 'M';
    if (read != complete)
        return false;
    if (! read)
        return Same(state, before);
    const int32_t limit = PointerDatagram::coordinateLimit;
    for (int32_t v : {state.mx, state.my, state.dx, state.dy})
        if (v < -limit || v > limit)
            return false;
    if (! (state.pressed == datagram[17] && state.dragRelease == datagram[21] && state.mute == before.mute))
        return false;
    MouseState frame;
    edges.Take(state, frame);
    RemotePointerEdges::Consume(frame);
    if (HasEdge(frame) || frame.mute != 0)
        return false;
    edges.Take(state, frame);
    return ! HasEdge(frame) && frame.mx == state.mx && frame.pressed == state.pressed;
}

std::string SenderFor(std::mt19937& random)
{
    static const char* const senders[] = {"127.0.0.1", "127.255.3.9", "10.0.0.1", "127.0.0", "127.0.0.1.5",
                                          "127.0.0.256", "127.00000.0.1", "", "::1", "127.0.0.1x"};
    std::string s = senders[random() % (sizeof senders / sizeof senders[0])];
    if (random() % 4 == 0 && ! s.empty())
        s[random() % s.size()] = char(random());
    return s;
}
}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20000;
    std::mt19937 random(argc > 2 ? unsigned(std::atoi(argv[2])) : 1u);
    int accepted = 0;
    RemotePointerEdges edges;
    for (int i = 0; i < runs; ++i)
    {
        const std::string sender = SenderFor(random);
        Bytes datagram(random() % 40);
        for (auto& b : datagram)
            b = uint8_t(random());
        if (! datagram.empty() && random() % 2 == 0)
            datagram[0] = 'M';
        if (! RunOne(Bytes(sender.begin(), sender.end()), datagram, edges))
        {
            std::fprintf(stderr, "run %d: sender \"%s\", %zu bytes: the state changed wrongly\n", i, sender.c_str(),
                         datagram.size());
            return 1;
        }
        accepted += PointerDatagram::IsLoopbackAddress(sender.c_str()) && datagram.size() >= 22 && datagram[0] == 'M';
    }
    std::printf("%d datagrams read, %d accepted\n", runs, accepted);
    return accepted > 0 ? 0 : 1;
}
