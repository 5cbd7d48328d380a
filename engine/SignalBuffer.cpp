/*
 * Converts one frame of audio between payload layouts and applies gain and fades in place. A
 * conversion takes a zeroed block, fills it from the current payload and hands it to Replace,
 * which releases the old block, so a pointer from an earlier As call must not be used after a
 * change of kind. Counts are clamped before they bound a loop or a copy, because the fields are
 * public and the arrays hold kMaxSignalSamples.
 */
#include "engine/SignalBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// 300 becomes 256 and -1 becomes 0, which keeps loops inside the sample arrays.
int clampCount(int n) noexcept { return std::clamp(n, 0, kMaxSignalSamples); }

template <typename Block>
Block* newBlock() noexcept
{
    // The pool zeroes these bytes, which is why conversions may write only the samples they have
    // and the lane sums can start with +=.
    return static_cast<Block*>(SignalPayloadPool::Allocate(sizeof(Block)));
}

float vectorSum(const VectorBlock& v, int i) noexcept
{
    const float* a = v.groupA[i];
    const float* b = v.groupB[i];
    return a[0] + a[1] + a[2] + a[3] + b[0] + b[1] + b[2] + b[3];
}

void fadeInSamples(float* a, float* b, int n) noexcept
{
    // Also keeps n = 0 out of the division below.
    if (n <= 0)
        return;
    // The n-th root of 10000, so the gain climbs exponentially from 0.0001 towards 1. For n = 128
    // the last sample gets about 0.93; 1 itself would fall on the sample after it.
    const double ratio = std::exp(std::log(10000.0) / n);
    double gain = 1e-4;
    for (int i = 0; i < n; ++i)
    {
        a[i] = float(a[i] * gain);
        if (b != nullptr)
            b[i] = float(b[i] * gain);
        gain *= ratio;
    }
}

void fadeOutSamples(float* a, float* b, int n) noexcept
{
    double gain = 1.0;
    for (int i = 0; i < n; ++i)
    {
        // Lowered before use, so the first sample already gets 0.96. The decay does not depend on
        // n: a 128-sample block ends near 0.005, not at zero.
        gain *= 0.96;
        a[i] = float(a[i] * gain);
        if (b != nullptr)
            b[i] = float(b[i] * gain);
    }
}

void gainSamples(float* a, int n, float g) noexcept
{
    for (int i = 0; i < n; ++i)
        a[i] *= g;
}
}

void LaneBlock::ApplyGain(float gain) noexcept
{
    for (auto& b : blocks)
    {
        const int n = clampCount(b.count);
        gainSamples(b.left, n, gain);
        gainSamples(b.right, n, gain);
    }
}

SignalBuffer::SignalBuffer(int samples) noexcept : count(clampCount(samples)) {}

SignalBuffer::~SignalBuffer() { Clear(); }

void SignalBuffer::Replace(int32_t newKind, void* newPayload) noexcept
{
    // The old payload is gone from here on, so callers must have read all they need from it, and
    // newPayload must not be the block already held. count is left as it is.
    SignalPayloadPool::Release(payload);
    payload = newPayload;
    kind = newKind;
}

MonoBlock* SignalBuffer::AsMono() noexcept
{
    if (kind == Mono)
        return static_cast<MonoBlock*>(payload);
    if (kind == Reserved)
    {
        kind = Mono; // an opaque payload is relabelled, not converted
        return static_cast<MonoBlock*>(payload);
    }
    auto* m = newBlock<MonoBlock>();
    m->count = clampCount(count);
    switch (kind)
    {
        case Stereo:
        {
            auto* s = static_cast<StereoBlock*>(payload);
            // The sides are added, not averaged: 0.5 on both gives 1.0.
            for (int i = 0, n = clampCount(s->count); i < n; ++i)
                m->samples[i] = s->left[i] + s->right[i];
            break;
        }
        case Vector:
        {
            auto* v = static_cast<VectorBlock*>(payload);
            for (int i = 0, n = clampCount(v->count); i < n; ++i)
                m->samples[i] = vectorSum(*v, i);
            break;
        }
        case Lanes:
        {
            auto* l = static_cast<LaneBlock*>(payload);
            for (auto& b : l->blocks)
                for (int i = 0, n = clampCount(b.count); i < n; ++i)
                    m->samples[i] += b.left[i] + b.right[i];
            break;
        }
        default: break; // Empty, Spectral and unknown kinds give silence
    }
    Replace(Mono, m);
    return m;
}

StereoBlock* SignalBuffer::AsStereo() noexcept
{
    if (kind == Stereo)
        return static_cast<StereoBlock*>(payload);
    auto* s = newBlock<StereoBlock>();
    const int n = clampCount(count);
    s->count = count;
    switch (kind)
    {
        case Mono:
        {
            auto* m = static_cast<MonoBlock*>(payload);
            // Mono goes to both sides at full level, so turning the result back with AsMono gives
            // twice the samples: 0.5 returns as 1.0.
            std::memcpy(s->left, m->samples, sizeof(float) * size_t(n));
            std::memcpy(s->right, m->samples, sizeof(float) * size_t(n));
            break;
        }
        case Vector:
        {
            auto* v = static_cast<VectorBlock*>(payload);
            for (int i = 0, vn = clampCount(v->count); i < vn; ++i)
                s->left[i] = vectorSum(*v, i);
            // Needs the finished sum in left, so it has to follow the loop.
            std::memcpy(s->right, s->left, sizeof(float) * size_t(n));
            break;
        }
        case Lanes:
        {
            auto* l = static_cast<LaneBlock*>(payload);
            for (auto& b : l->blocks)
                for (int i = 0; i < n; ++i)
                {
                    s->left[i] += b.left[i];
                    s->right[i] += b.right[i];
                }
            break;
        }
        case Spectral:
        {
            auto* sp = static_cast<SpectralBlock*>(payload);
            // The other three lanes have no place in a stereo block and are lost with the old
            // payload.
            std::memcpy(s->left, sp->lanes[3], sizeof(float) * size_t(n));
            std::memcpy(s->right, sp->lanes[3], sizeof(float) * size_t(n));
            break;
        }
        default: break; // Empty and Reserved give silence
    }
    Replace(Stereo, s);
    return s;
}

LaneBlock* SignalBuffer::AsLanes() noexcept
{
    if (kind == Lanes)
        return static_cast<LaneBlock*>(payload);
    // Any other kind is replaced by zeroed lanes: only empty buffers are asked for lanes.
    auto* l = newBlock<LaneBlock>();
    l->count = clampCount(count);
    for (auto& b : l->blocks)
        b.count = count;
    Replace(Lanes, l);
    return l;
}

SpectralBlock* SignalBuffer::AsSpectral(double header) noexcept
{
    if (kind == Spectral)
    {
        // A payload that is already spectral keeps its own header; the argument counts only for a
        // new block. The lanes start from zero either way.
        auto* sp = static_cast<SpectralBlock*>(payload);
        std::memset(sp->lanes, 0, sizeof(sp->lanes));
        return sp;
    }
    auto* sp = newBlock<SpectralBlock>();
    sp->header = header;
    Replace(Spectral, sp);
    return sp;
}

void SignalBuffer::SumToMono(float* out) const noexcept
{
    const int n = clampCount(count);
    switch (kind)
    {
        case Mono:
            std::memcpy(out, static_cast<MonoBlock*>(payload)->samples, sizeof(float) * size_t(n));
            return;
        case Stereo:
        {
            auto* s = static_cast<StereoBlock*>(payload);
            for (int i = 0; i < n; ++i)
                out[i] = s->left[i] + s->right[i];
            return;
        }
        case Vector:
        {
            auto* v = static_cast<VectorBlock*>(payload);
            for (int i = 0; i < n; ++i)
                out[i] = vectorSum(*v, i);
            return;
        }
        case Lanes:
        {
            auto* l = static_cast<LaneBlock*>(payload);
            std::fill(out, out + n, 0.0f);
            for (auto& b : l->blocks)
                for (int i = 0; i < n; ++i)
                    out[i] += b.left[i] + b.right[i];
            return;
        }
        // Spectral lands here and sums to silence, although AsStereo does take its lane 3; CopyTo
        // therefore handles that kind before it calls this method.
        default: std::fill(out, out + n, 0.0f);
    }
}

void SignalBuffer::CopyTo(SignalBuffer& dest) const noexcept
{
    if (&dest == this)
        return;
    if (kind == Stereo)
    {
        auto* src = static_cast<StereoBlock*>(payload);
        // dest is converted first so that its payload has the matching layout, and its own count
        // decides how many samples are copied.
        auto* d = dest.AsStereo();
        const int n = clampCount(dest.count);
        std::memcpy(d->left, src->left, sizeof(float) * size_t(n));
        std::memcpy(d->right, src->right, sizeof(float) * size_t(n));
        return;
    }
    if (kind == Spectral)
    {
        auto* src = static_cast<SpectralBlock*>(payload);
        auto* d = dest.AsSpectral(src->header);
        std::memcpy(d->lanes, src->lanes, sizeof(d->lanes));
        return;
    }
    // The remaining kinds travel as a mono sum, so a Vector or Lanes source loses its lane split.
    // The zeros matter when dest is longer: 64 samples copied into 128 leave the last 64 silent.
    float scratch[kMaxSignalSamples] = {};
    SumToMono(scratch);
    auto* d = dest.AsMono();
    std::memcpy(d->samples, scratch, sizeof(float) * size_t(clampCount(dest.count)));
}

void SignalBuffer::ApplyGain(float gain) noexcept
{
    switch (kind)
    {
        case Mono:
        {
            auto* m = static_cast<MonoBlock*>(payload);
            gainSamples(m->samples, clampCount(m->count), gain);
            break;
        }
        case Stereo:
        {
            auto* s = static_cast<StereoBlock*>(payload);
            gainSamples(s->left, clampCount(s->count), gain);
            gainSamples(s->right, clampCount(s->count), gain);
            break;
        }
        case Vector:
        {
            auto* v = static_cast<VectorBlock*>(payload);
            // A group stores four floats per sample in one run, so 128 samples are 512 floats to
            // scale.
            gainSamples(&v->groupA[0][0], 4 * clampCount(v->count), gain);
            gainSamples(&v->groupB[0][0], 4 * clampCount(v->count), gain);
            break;
        }
        case Lanes: static_cast<LaneBlock*>(payload)->ApplyGain(gain); break;
        default: break;
    }
}

void SignalBuffer::FadeIn() noexcept
{
    switch (kind)
    {
        case Mono:
        {
            auto* m = static_cast<MonoBlock*>(payload);
            fadeInSamples(m->samples, nullptr, clampCount(m->count));
            break;
        }
        case Stereo:
        {
            auto* s = static_cast<StereoBlock*>(payload);
            fadeInSamples(s->left, s->right, clampCount(s->count));
            break;
        }
        case Lanes:
            for (auto& b : static_cast<LaneBlock*>(payload)->blocks)
                fadeInSamples(b.left, b.right, clampCount(b.count));
            break;
        default: break;
    }
}

void SignalBuffer::FadeOut() noexcept
{
    switch (kind)
    {
        case Mono:
        {
            auto* m = static_cast<MonoBlock*>(payload);
            fadeOutSamples(m->samples, nullptr, clampCount(m->count));
            break;
        }
        case Stereo:
        {
            auto* s = static_cast<StereoBlock*>(payload);
            fadeOutSamples(s->left, s->right, clampCount(s->count));
            break;
        }
        case Vector:
        {
            auto* v = static_cast<VectorBlock*>(payload);
            // The ramp is written out here because one gain step must cover all eight lanes of a
            // sample. fadeOutSamples over a group would step at each float and decay four times
            // too fast.
            double gain = 1.0;
            for (int i = 0, n = clampCount(v->count); i < n; ++i)
            {
                gain *= 0.96;
                const auto g = float(gain);
                for (int k = 0; k < 4; ++k)
                {
                    v->groupA[i][k] *= g;
                    v->groupB[i][k] *= g;
                }
            }
            break;
        }
        case Lanes:
            for (auto& b : static_cast<LaneBlock*>(payload)->blocks)
                fadeOutSamples(b.left, b.right, clampCount(b.count));
            break;
        case Reserved: std::memset(payload, 0, 128); break;
        default: break;
    }
}

void SignalBuffer::Clear() noexcept
{
    if (payload != nullptr)
        Replace(Empty, nullptr);
    // Replace already resets the kind of a filled buffer; this covers one that has a kind but no
    // payload. count stays, so the buffer can be filled again at the same length.
    kind = Empty;
}
