/*
 * Sends the built datagrams to the display program and reads pointer datagrams back over the same
 * socket. The outgoing methods share one buffer, so each datagram is built and sent before the
 * next is started. A datagram that Send drops is not reported to the caller.
 */
#include "render/RemoteDisplayLink.h"

#include "render/PointerDatagram.h"
#include "render/RemoteDisplayDatagrams.h"
#include "render/Sprite.h"

RemoteDisplayLink::RemoteDisplayLink (const juce::String& host, int port) : peerHost (host), peerPortNumber (port)
{
    bound = socket.bindToPort (localPort, loopback);
}

RemoteDisplayLink::~RemoteDisplayLink()
{
    socket.shutdown();
}

void RemoteDisplayLink::Send (const ByteBuffer& bytes)
{
    // The length is tested first, so an oversized datagram costs no wait. A wait result other than
    // 1 means a timeout or an error.
    if (bytes.GetLength() >= RemoteDisplayDatagrams::sizeLimit || socket.waitUntilReady (false, writeWaitMs) != 1)
        return;
    socket.write (peerHost, peerPortNumber, bytes.GetData(), bytes.GetLength());
}

void RemoteDisplayLink::SendPassMarker (int counter)
{
    RemoteDisplayDatagrams::WritePassMarker (datagram, counter);
    Send (datagram);
}

void RemoteDisplayLink::SendTextures (int, const std::set<Texture*>& textures)
{
    for (const Texture* t : textures)
    {
        RemoteDisplayDatagrams::WriteTexture (datagram, *t);
        Send (datagram);
    }
}

void RemoteDisplayLink::SendSprites (int, const Sprite* first, int count, int, int)
{
    while (count > 0)
    {
        // A layer of 120 sprites goes out as runs of 50, 50 and 20; an empty one sends nothing.
        const int n = std::min (count, RemoteDisplayDatagrams::spritesPerRun);
        RemoteDisplayDatagrams::WriteSpriteRun (datagram, first, n);
        Send (datagram);
        first += n;
        count -= n;
    }
}

bool RemoteDisplayLink::ReadPointer (MouseState& state)
{
    if (! bound)
        return false;
    uint8_t bytes[RemoteDisplayDatagrams::sizeLimit];
    for (;;)
    {
        juce::String sender;
        int senderPort = 0;
        const int n = socket.read (bytes, (int) sizeof bytes, false, sender, senderPort);
        if (n <= 0)
            return false;
        // A datagram that is refused is already off the socket, so the loop goes on to the next
        // until a read returns nothing.
        if (PointerDatagram::Read (bytes, (size_t) n, PointerDatagram::IsLoopbackAddress (sender.toRawUTF8()), state))
            return true;
    }
}
