/*
 * Stands in for the display in tests, with one UDP socket that is bound on construction; a test
 * checks `bound` before it relies on the peer. CollectUntil adds to `received`, which keeps
 * growing over several calls until the test clears it. Pointer builds a record and Send passes it
 * on through the same socket, so it carries the peer's own address and port. Int32At and FloatAt
 * take fields out of collected datagrams.
 */
#pragma once
// The display program's end of the remote display link, for tests on loopback: it owns
// 127.0.0.1:2118, collects what the server sends and sends pointer datagrams to 2117.

#include "render/RemoteDisplayLink.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

using Datagram = std::vector<uint8_t>;

struct RemoteDisplayPeer
{
    RemoteDisplayPeer() { bound = socket.bindToPort (RemoteDisplayLink::peerPort, RemoteDisplayLink::loopback); }

    // Collects datagrams until `done` answers true for what has come so far, or the time is up.
    bool CollectUntil (const std::function<bool (const std::vector<Datagram>&)>& done, double seconds = 20.0)
    {
        const double end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        uint8_t buffer[2048];
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            // Waits 50 ms at most, so that the deadline is looked at even when nothing arrives.
            if (socket.waitUntilReady (true, 50) != 1)
                continue;
            const int n = socket.read (buffer, (int) sizeof buffer, false);
            if (n <= 0)
                continue;
            received.emplace_back (buffer, buffer + n);
            // Asked only after a new datagram, so a condition that already holds still needs one
            // more to arrive.
            if (done (received))
                return true;
        }
        return false;
    }

    static Datagram Pointer (int32_t mx, int32_t my, int32_t dx, int32_t dy, uint8_t pressed, uint8_t dragging,
                             uint8_t justPressed, uint8_t click, uint8_t dragRelease)
    {
        Datagram d { 'M' };
        for (int32_t v : { mx, my, dx, dy })
            for (int k = 0; k < 4; ++k)
                d.push_back ((uint8_t) ((uint32_t) v >> (8 * k)));
        for (uint8_t f : { pressed, dragging, justPressed, click, dragRelease })
            d.push_back (f);
        return d;
    }

    bool Send (const Datagram& d)
    {
        return socket.write (RemoteDisplayLink::loopback, RemoteDisplayLink::localPort, d.data(), (int) d.size())
               == (int) d.size();
    }

    // The caller makes sure that four bytes exist from `offset` on.
    static int32_t Int32At (const Datagram& d, size_t offset)
    {
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k)
            u |= (uint32_t) d[offset + (size_t) k] << (8 * k);
        return (int32_t) u;
    }
    static float FloatAt (const Datagram& d, size_t offset)
    {
        const int32_t i = Int32At (d, offset);
        float f;
        // Copies the bits, as a cast of the value would convert the number.
        std::memcpy (&f, &i, sizeof f);
        return f;
    }

    juce::DatagramSocket socket { false };
    bool bound = false;
    std::vector<Datagram> received;
};
