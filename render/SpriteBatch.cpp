/*
 * Walks a sprite list once, growing a running batch and closing it wherever the next sprite cannot
 * share its program, meter or colour. The kind tests at the top feed that decision; append then
 * stores a copy with its count, so the batches cover the list in order without gaps. Light values
 * carry over from batch to batch until another light sprite changes them.
 */
#include "render/SpriteBatch.h"

#include "render/SecretTexture.h"

#include <algorithm>

namespace
{
    enum class Program
    {
        none,
        lit,
        bitmap,
        line
    };

    bool IsLine (int32_t kind) { return kind >= Sprite::pointLine && kind <= Sprite::piecewiseLine; }

    // Only quads carry a texture pointer; line records keep other data in that field.
    int32_t TextureKind (const Sprite& s)
    {
        if (s.kind != Sprite::quad || s.texture == nullptr)
            return 0;
        return static_cast<const SecretTexture*> (s.texture)->kind;
    }

    Program ProgramOfNext (int32_t e, int32_t runningTextureKind)
    {
        if (e == Sprite::quad)
            return runningTextureKind == SecretTexture::bitmap ? Program::bitmap : Program::lit;
        return IsLine (e) ? Program::line : Program::none;
    }

    Program ProgramOfRunning (int32_t runningKind, const Sprite& s)
    {
        if (IsLine (runningKind))
            return Program::line;
        if (runningKind == Sprite::quad || runningKind == Sprite::light)
            return TextureKind (s) == SecretTexture::bitmap ? Program::bitmap : Program::lit;
        return Program::none;
    }

    // Alpha is left out: sprites differing only in alpha share a batch, which keeps the alpha of
    // the one that opened it.
    bool SameTint (CanvasColor a, CanvasColor b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
}

void CutBatches (const std::vector<Sprite>& sprites, std::vector<SpriteBatch>& batches)
{
    SpriteBatch running;
    const int32_t n = static_cast<int32_t> (sprites.size());

    auto append = [&] (int32_t end) {
        if (end - running.first <= 0)
            return;
        SpriteBatch b = running;
        b.count = end - running.first;
        // Clamped in the copy only: a running meter of 1.0 cut to 0.98 would differ from the next
        // quad's 1.0 and end the run.
        b.meter = std::min (running.meter, SpriteBatch::meterLimit);
        batches.push_back (b);
    };

    for (int32_t i = 0; i < n; ++i)
    {
        const Sprite& s = sprites[(size_t) i];
        const bool nextIsLine = i + 1 < n && IsLine (sprites[(size_t) i + 1].kind);
        // A frame sprite takes the kind of the line record behind it, so the line's batch starts
        // at the frame and holds both.
        const int32_t e = nextIsLine ? sprites[(size_t) i + 1].kind : s.kind;

        const bool opens = e == Sprite::light || nextIsLine || (e == Sprite::quad && s.meter != running.meter)
                           || ProgramOfNext (e, running.textureKind) != ProgramOfRunning (running.kind, s)
                           || ! SameTint (s.color, running.colour);
        if (opens)
        {
            append (i);
            running.kind = e;
            running.textureKind = TextureKind (s);
            if (e == Sprite::quad)
                running.meter = s.meter;
            running.colour = s.color;
            running.first = i;
        }
        // Stored after append so that the batch just closed keeps the old light; a zero x or y
        // leaves that coordinate as it was.
        if (s.kind == Sprite::light)
        {
            if (s.xx != 0.0f)
                running.lightX = s.xx;
            if (s.yy != 0.0f)
                running.lightY = s.yy;
            running.lightIntensity = s.ww;
            running.lightDistance = s.hh;
        }
    }
    append (n);
}
