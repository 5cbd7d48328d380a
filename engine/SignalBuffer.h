#pragma once
#include "engine/SignalBlocks.h"

// Kinds of audio a SignalBuffer can carry in one frame.
enum SignalKind : int32_t
{
    Empty = 0,
    Mono = 1,
    Stereo = 2,
    Vector = 3,
    Lanes = 4,
    Reserved = 5,
    Spectral = 6,
};

// The audio block of one frame: a tagged value owning one payload in the layout of its kind.
// Consumers ask for the layout they need and the buffer converts itself in place. Payloads come
// from a preallocated lock-free pool, so conversions on the audio thread do not touch the heap.
// Never copied as a value; the creator Clear()s it before it goes out of scope.
class SignalBuffer
{
public:
    int32_t kind = Empty;
    int32_t count = 0;
    void* payload = nullptr;

    SignalBuffer() = default;
    explicit SignalBuffer(int samples) noexcept;
    ~SignalBuffer();
    SignalBuffer(const SignalBuffer&) = delete;
    SignalBuffer& operator=(const SignalBuffer&) = delete;

    MonoBlock* AsMono() noexcept;
    StereoBlock* AsStereo() noexcept;
    LaneBlock* AsLanes() noexcept;
    SpectralBlock* AsSpectral(double header) noexcept;

    // Writes the buffer's count samples of the mono sum into out; the buffer is unchanged.
    void SumToMono(float* out) const noexcept;
    void CopyTo(SignalBuffer& dest) const noexcept;
    void ApplyGain(float gain) noexcept;
    void FadeIn() noexcept;
    void FadeOut() noexcept;
    void Clear() noexcept;

private:
    void Replace(int32_t newKind, void* newPayload) noexcept;
};

static_assert(sizeof(SignalBuffer) == 16);

// Fixed-size payload storage shared by every SignalBuffer (exposed for tests and benchmarks).
namespace SignalPayloadPool
{
// A block with its first bytes zeroed; any payload fits. Never null: past the arena it takes the
// heap, and past the heap a per-thread overflow block that Release ignores.
void* Allocate(size_t bytes) noexcept;
void Release(void* block) noexcept; // null is ignored
int FreeBlocks() noexcept;
}
