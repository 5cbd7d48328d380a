#pragma once
// The remote display's sockets: datagrams out to the display program at 127.0.0.1:2118 and
// pointer datagrams in on 127.0.0.1:2117. Bound to loopback only, so no other host can reach the
// user interface; datagrams from elsewhere are ignored all the same. A datagram goes out only
// when the socket is ready within 10 ms and it stays below 1400 bytes; nothing is retried.

#include "app/ByteBuffer.h"

#include <juce_core/juce_core.h>

#include <set>

class Texture;
struct MouseState;
struct Sprite;

class RemoteDisplayLink
{
public:
    static constexpr const char* loopback = "127.0.0.1";
    static constexpr int localPort = 2117;
    static constexpr int peerPort = 2118;
    static constexpr int writeWaitMs = 10;

    RemoteDisplayLink (const juce::String& peerHost, int peerPortNumber);
    ~RemoteDisplayLink();

    // False when the local port is taken: datagrams still go out, but no pointer comes in.
    bool IsBound() const { return bound; }

    // The layer, width and height go into no datagram.
    void SendPassMarker (int counter);
    void SendTextures (int layer, const std::set<Texture*>& textures);
    void SendSprites (int layer, const Sprite* first, int count, int width, int height);
    // Reads waiting datagrams without blocking until the first complete pointer datagram from
    // loopback, which fills the state; the rest wait for the next call.
    bool ReadPointer (MouseState& state);

private:
    void Send (const ByteBuffer& datagram);

    juce::String peerHost;
    int peerPortNumber;
    juce::DatagramSocket socket { false };
    bool bound = false;
    ByteBuffer datagram;
};
