/*
 * Convolves a stream with a long response in the frequency domain. Init plans the transforms and
 * stores one spectrum per partition; Process cuts its input at block boundaries and hands each
 * piece to ProcessInsideBlock. There the current segment meets partition 0, and the sum over the
 * later partitions, taken from a ring of past spectra, is added. A completed block moves into that
 * ring and makes the sum stale. Init must come before any sound is produced, and since all calls
 * share the work buffers and plans, one instance serves one stream.
 */
#include "dsp/PartitionedConvolver.h"

#include "tracker/frontend/FFTWFFT.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace
{
// acc += a * b over count complex values, interleaved re/im.
void MultiplyAdd(float* __restrict acc, const float* __restrict a, const float* __restrict b, size_t count) noexcept
{
    for (size_t k = 0; k < count; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
        acc[2 * k] += ar * br - ai * bi;
        acc[2 * k + 1] += ar * bi + ai * br;
    }
}
}

PartitionedConvolver::~PartitionedConvolver() { Release(); }

PartitionedConvolver::Floats PartitionedConvolver::AllocateFloats(size_t count)
{
    // At least one float is requested, so a response without partitions isn't mistaken for a
    // failed allocation. fftwf_malloc gives the alignment FFTW's vector code wants.
    auto* p = static_cast<float*>(fftwf_malloc(std::max<size_t>(count, 1) * sizeof(float)));
    if (p == nullptr)
        throw std::bad_alloc();
    std::fill(p, p + count, 0.0f);
    return Floats(p);
}

void PartitionedConvolver::Release() noexcept
{
    if (forward != nullptr || inverse != nullptr)
    {
        // FFTW's planner, including plan destruction, isn't thread-safe; only executing plans is.
        // An instance without plans skips the lock.
        const std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        if (forward != nullptr)
            fftwf_destroy_plan(forward);
        if (inverse != nullptr)
            fftwf_destroy_plan(inverse);
    }
    forward = inverse = nullptr;
    block = bins = partitions = 0;
}

void PartitionedConvolver::Init(size_t blockSize, const float* response, size_t length)
{
    Release();
    block = std::max<size_t>(blockSize, 1);
    bins = block + 1;
    // Rounds up: 1000 samples in blocks of 256 make 4 partitions, the last holding 232 samples and
    // zeros.
    partitions = (length + block - 1) / block;
    const size_t spectrumFloats = 2 * bins;
    segment = AllocateFloats(2 * block);
    spectrum = AllocateFloats(spectrumFloats);
    result = AllocateFloats(2 * block);
    accumulator = AllocateFloats(spectrumFloats);
    older = AllocateFloats(spectrumFloats);
    responseSpectra = AllocateFloats(partitions * spectrumFloats);
    history = AllocateFloats(partitions * spectrumFloats);
    {
        const std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        const int n = int(2 * block);
        forward = fftwf_plan_dft_r2c_1d(n, segment.get(), reinterpret_cast<fftwf_complex*>(spectrum.get()),
                                        FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(accumulator.get()), result.get(),
                                        FFTW_ESTIMATE);
    }
    if (forward == nullptr || inverse == nullptr)
        throw std::bad_alloc();

    // Each partition sits in the first half of a zeroed segment; the inverse transform's 1/(2B)
    // scale is folded into the response spectra.
    const float scale = 1.0f / float(2 * block);
    for (size_t p = 0; p < partitions; ++p)
    {
        std::fill(segment.get(), segment.get() + 2 * block, 0.0f);
        const size_t begin = p * block;
        const size_t count = std::min(block, length - begin);
        for (size_t i = 0; i < count; ++i)
            segment[i] = response[begin + i] * scale;
        fftwf_execute(forward);
        std::memcpy(responseSpectra.get() + p * spectrumFloats, spectrum.get(), spectrumFloats * sizeof(float));
    }
    // The loop above used segment as scratch space, so it must be cleared before the first input
    // arrives.
    Reset();
}

void PartitionedConvolver::Reset()
{
    if (block == 0)
        return;
    const size_t spectrumFloats = 2 * bins;
    std::fill(segment.get(), segment.get() + 2 * block, 0.0f);
    std::fill(history.get(), history.get() + partitions * spectrumFloats, 0.0f);
    std::fill(older.get(), older.get() + spectrumFloats, 0.0f);
    newest = 0;
    filled = 0;
    olderValid = false;
}

void PartitionedConvolver::SumOlderPartitions() noexcept
{
    const size_t spectrumFloats = 2 * bins;
    std::fill(older.get(), older.get() + spectrumFloats, 0.0f);
    // Partition p meets the segment completed p - 1 blocks before the newest one.
    for (size_t p = 1; p < partitions; ++p)
    {
        // Adding partitions first keeps the unsigned difference from going below zero. With 4
        // partitions and newest = 1, p = 3 reads slot (1 + 4 − 2) % 4 = 3, two segments before
        // slot 1.
        const size_t slot = (newest + partitions - (p - 1)) % partitions;
        MultiplyAdd(older.get(), responseSpectra.get() + p * spectrumFloats, history.get() + slot * spectrumFloats,
                    bins);
    }
    olderValid = true;
}

void PartitionedConvolver::ProcessInsideBlock(const float* in, float* out, size_t count) noexcept
{
    const size_t spectrumFloats = 2 * bins;
    if (!olderValid)
        SumOlderPartitions();
    // The input is copied before out is written, which is what allows both to be the same array.
    // Samples not yet received are still 0 in the segment and could affect only later outputs.
    std::memcpy(segment.get() + block + filled, in, count * sizeof(float));
    fftwf_execute(forward);
    // The inverse transform may destroy its input, so it works on a copy and older stays usable
    // for the next call in this block.
    std::memcpy(accumulator.get(), older.get(), spectrumFloats * sizeof(float));
    MultiplyAdd(accumulator.get(), responseSpectra.get(), spectrum.get(), bins);
    fftwf_execute(inverse);
    // Only the second half of the result is free of circular wrap-around, and only the new
    // samples' share of it is due.
    std::memcpy(out, result.get() + block + filled, count * sizeof(float));
    filled += count;
    if (filled < block)
        return;

    // The block is complete: its segment's spectrum joins the history, it becomes the previous
    // block and the next one starts empty.
    newest = (newest + 1) % partitions;
    std::memcpy(history.get() + newest * spectrumFloats, spectrum.get(), spectrumFloats * sizeof(float));
    std::memcpy(segment.get(), segment.get() + block, block * sizeof(float));
    // The next partial transform relies on zeros after the filled part; old samples left here
    // would leak into its output.
    std::fill(segment.get() + block, segment.get() + 2 * block, 0.0f);
    filled = 0;
    olderValid = false;
}

void PartitionedConvolver::Process(const float* in, float* out, size_t count) noexcept
{
    // Also covers a convolver before Init: with block at 0 each chunk would be 0 and the loop
    // below would never end.
    if (partitions == 0)
    {
        std::fill(out, out + count, 0.0f);
        return;
    }
    size_t done = 0;
    while (done < count)
    {
        // With block 256 and filled 200, a call of 100 samples is split into 56 and 44.
        const size_t chunk = std::min(count - done, block - filled);
        ProcessInsideBlock(in + done, out + done, chunk);
        done += chunk;
    }
}
