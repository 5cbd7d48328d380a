#pragma once
// Uniformly partitioned convolution on FFTW's single-precision real transforms, without latency:
// every call returns the output of exactly the samples it was given. Each partition of the
// response is one block long and is applied to the block spectra of the input (overlap-save on
// transforms of two blocks). A call that ends inside a block pays one transform for the part
// filled so far; the older partitions are summed once per block.

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <vector>

class PartitionedConvolver
{
public:
    PartitionedConvolver() = default;
    ~PartitionedConvolver();
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    // Plans (under the process-wide FFTW planner lock) and transforms the response's partitions.
    // blockSize must be a power of two of at least 1; a response of length 0 makes a convolver
    // that outputs silence. Not for the audio thread.
    void Init(size_t blockSize, const float* response, size_t length);
    void Reset();

    // Writes the convolution of the stream of inputs into out (count samples, any count).
    // Allocates nothing. in and out may be the same array.
    void Process(const float* in, float* out, size_t count) noexcept;

    size_t BlockSize() const noexcept { return block; }
    size_t Partitions() const noexcept { return partitions; }

private:
    struct FftwFree
    {
        void operator()(void* p) const noexcept { fftwf_free(p); }
    };
    using Floats = std::unique_ptr<float[], FftwFree>;

    static Floats AllocateFloats(size_t count);
    void Release() noexcept;
    void SumOlderPartitions() noexcept;
    void ProcessInsideBlock(const float* in, float* out, size_t count) noexcept;

    size_t block = 0;         // B: samples per partition and per input block
    size_t bins = 0;          // B + 1 complex bins of the 2B-point transform
    size_t partitions = 0;    // P
    Floats segment;           // 2B floats: the previous block and the block being filled
    Floats spectrum;          // 2(B + 1) floats: transform of the segment
    Floats result;            // 2B floats: inverse transform
    Floats accumulator;       // 2(B + 1) floats: the spectrum product being summed
    Floats older;             // 2(B + 1) floats: sum over partitions 1..P-1 for the current block
    Floats responseSpectra;   // P spectra of the response's partitions
    Floats history;           // P spectra of past input segments (ring)
    size_t newest = 0;        // ring index of the most recent completed segment
    size_t filled = 0;        // samples of the current block received so far
    bool olderValid = false;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};
