#include "engine/SignalBuffer.h"

#include <atomic>
#include <cstring>
#include <new>

// A fixed arena of payload blocks with one atomic bit per block, so that conversions on the
// audio thread (and on any other thread) neither lock nor reach the heap. Only when every block
// is in use does it fall back to the heap, which keeps a pathological caller working.
namespace
{
constexpr size_t kBlockBytes = 8224; // the largest payload (8212) rounded up to 16 bytes
constexpr int kWords = 16;
constexpr int kBlocks = kWords * 64;

struct Arena
{
    alignas(64) std::atomic<uint64_t> used[kWords] {};
    alignas(16) unsigned char storage[kBlocks][kBlockBytes];
};

Arena& arena() noexcept
{
    static Arena* instance = new Arena(); // never destroyed: buffers may be released at exit
    return *instance;
}

// Made when the program loads, not by the first conversion (which runs on the audio thread).
[[maybe_unused]] Arena& warmArena = arena();

// The last resort when the arena is full and the heap refuses too: one zeroed block for the
// whole process that buffers share and never own, so a conversion still has somewhere to write.
// Not per thread: a buffer may be released on another thread than the one that filled it, and
// the first touch of a dynamic thread-local block in a loaded library allocates.
alignas(16) unsigned char overflowBlock[kBlockBytes];

bool inArena(const void* p) noexcept
{
    auto* bytes = static_cast<const unsigned char*>(p);
    auto& a = arena();
    return bytes >= &a.storage[0][0] && bytes < &a.storage[0][0] + sizeof(a.storage);
}
}

namespace SignalPayloadPool
{
void* Allocate(size_t bytes) noexcept
{
    auto& a = arena();
    for (int w = 0; w < kWords; ++w)
    {
        uint64_t bits = a.used[w].load(std::memory_order_relaxed);
        while (bits != ~uint64_t(0))
        {
            const int bit = __builtin_ctzll(~bits);
            const uint64_t mask = uint64_t(1) << bit;
            if (a.used[w].compare_exchange_weak(bits, bits | mask, std::memory_order_acquire,
                                                std::memory_order_relaxed))
            {
                void* block = a.storage[w * 64 + bit];
                std::memset(block, 0, bytes);
                return block;
            }
        }
    }
    void* block = ::operator new(kBlockBytes, std::align_val_t(16), std::nothrow);
    if (block == nullptr)
        block = overflowBlock;
    std::memset(block, 0, bytes);
    return block;
}

void Release(void* block) noexcept
{
    if (block == nullptr || block == overflowBlock)
        return;
    if (!inArena(block))
    {
        ::operator delete(block, std::align_val_t(16));
        return;
    }
    auto& a = arena();
    const auto index = size_t(static_cast<unsigned char*>(block) - &a.storage[0][0]) / kBlockBytes;
    a.used[index / 64].fetch_and(~(uint64_t(1) << (index % 64)), std::memory_order_release);
}

// For tests: the block handed out when nothing else is left.
const void* OverflowBlock() noexcept { return overflowBlock; }

int FreeBlocks() noexcept
{
    int n = 0;
    for (auto& w : arena().used)
        n += 64 - __builtin_popcountll(w.load(std::memory_order_relaxed));
    return n;
}
}
