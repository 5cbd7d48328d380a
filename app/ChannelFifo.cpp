/*
 * Moves samples through a ring in at most two copies, the second continuing at the start of the
 * array after a wrap. Both calls return the count actually moved, which can be below n.
 */
#include "app/ChannelFifo.h"

#include <algorithm>

int ChannelFifo::Write(const float* samples, int n) noexcept
{
    // The scope object advances the ring's position when destroyed, after both copies are done.
    const auto scope = fifo.write(std::min(n, fifo.getFreeSpace()));
    std::copy_n(samples, scope.blockSize1, data.data() + scope.startIndex1);
    std::copy_n(samples + scope.blockSize1, scope.blockSize2, data.data() + scope.startIndex2);
    return scope.blockSize1 + scope.blockSize2;
}

int ChannelFifo::Read(float* samples, int n) noexcept
{
    const auto scope = fifo.read(std::min(n, fifo.getNumReady()));
    std::copy_n(data.data() + scope.startIndex1, scope.blockSize1, samples);
    std::copy_n(data.data() + scope.startIndex2, scope.blockSize2, samples + scope.blockSize1);
    return scope.blockSize1 + scope.blockSize2;
}
