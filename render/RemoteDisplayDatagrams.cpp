/*
 * Builds each datagram in the caller's buffer, which is cleared first, so one buffer can serve
 * call after call. A datagram opens with a type letter and has a '*' closing its short head. The
 * payload follows, except in the pass marker, where the counter stands before the '*'.
 */
#include "render/RemoteDisplayDatagrams.h"

#include "app/ByteBuffer.h"
#include "render/Texture.h"

void RemoteDisplayDatagrams::WritePassMarker (ByteBuffer& out, int32_t counter)
{
    out.Clear();
    out.AppendByte ('m');
    out.AppendInt32 (counter);
    out.AppendByte ('*');
}

void RemoteDisplayDatagrams::WriteTexture (ByteBuffer& out, const Texture& texture)
{
    const DrawCommandList& colour = texture.GetList (0);
    const DrawCommandList& height = texture.GetList (1);
    out.Clear();
    // The 17 header bytes are 3 for the head, 4 for the texture id and, for both lists, 1 flag
    // byte and 4 length bytes.
    out.Extend (textureHeaderSize + colour.GetLength() + height.GetLength());
    out.AppendByte ('q');
    out.AppendByte (0);
    out.AppendByte ('*');
    out.AppendInt32 (texture.GetId());
    for (const DrawCommandList* list : { &colour, &height })
    {
        out.AppendByte (static_cast<uint8_t> (list->UniformFlags));
        out.AppendInt32 (list->GetLength());
        out.AppendBytes (list->GetData(), list->GetLength());
    }
}

void RemoteDisplayDatagrams::WriteSpriteRun (ByteBuffer& out, const Sprite* sprites, int count)
{
    out.Clear();
    out.AppendByte ('o');
    out.AppendByte (static_cast<uint8_t> (count));
    out.AppendByte ('*');
    for (int i = 0; i < count; ++i)
    {
        const Sprite& s = sprites[i];
        if (s.kind == Sprite::quad)
        {
            out.AppendInt32 (s.texture != nullptr ? s.texture->GetId() : 0);
            for (float v : { s.xx, s.yy, s.ww, s.hh })
                out.AppendFloat (v);
        }
        else
        {
            // A sprite that is no quad still fills its 20 bytes, so record i starts at 3 + 20 * i.
            out.AppendInt32 (0);
            for (int k = 0; k < 4; ++k)
                out.AppendFloat (notAQuad);
        }
    }
}
