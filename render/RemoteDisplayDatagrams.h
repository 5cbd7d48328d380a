#pragma once
// The datagrams the remote display program receives, built into a byte buffer: the pass marker
// 'm', one texture's colour and height lists 'q', and a run of at most 50 sprites 'o'. Numbers are
// little-endian. Plain C++: the layouts are tested without a socket.

#include <cstdint>

class ByteBuffer;
class Texture;
struct Sprite;

namespace RemoteDisplayDatagrams
{
    // Datagrams this long or longer are never sent, so none is fragmented.
    constexpr int sizeLimit = 1400;
    constexpr int spritesPerRun = 50;
    constexpr int textureHeaderSize = 17;
    constexpr int spriteRecordSize = 20;
    // Stands for the place of sprites that are no quad (lines, lights).
    constexpr float notAQuad = 0.01f;

    void WritePassMarker (ByteBuffer& out, int32_t counter);
    // The light list (layer 2) stays home.
    void WriteTexture (ByteBuffer& out, const Texture& texture);
    // count must be 1 to 50.
    void WriteSpriteRun (ByteBuffer& out, const Sprite* sprites, int count);
}
