#pragma once
// Two-stage partitioned convolution without latency. Short head partitions cover the first two
// tail blocks of the response inside every call; long tail partitions cover the rest one tail
// block at a time in a background step, which a subclass may move to another thread through the
// two hooks. The step runs on the last completed tail block of input and its result is needed
// one tail block later, so the step has a whole tail block of time.

#include "dsp/PartitionedConvolver.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TwoStageConvolver
{
public:
    TwoStageConvolver() = default;
    virtual ~TwoStageConvolver() = default;
    TwoStageConvolver(const TwoStageConvolver&) = delete;
    TwoStageConvolver& operator=(const TwoStageConvolver&) = delete;

    // Sizes are rounded up to powers of two (a tail below the head is raised to the head). False
    // only for a head or tail size of 0. Not for the audio thread; no background step may be
    // running.
    bool init(size_t headBlockSize, size_t tailBlockSize, const float* ir, size_t irLen);

    // Writes the convolution of the input stream into output, for any len. Allocates nothing.
    void process(const float* input, float* output, size_t len) noexcept;

    size_t headBlockSize() const noexcept { return headSize; }
    size_t tailBlockSize() const noexcept { return tailSize; }
    bool hasTail() const noexcept { return tailStage.Partitions() > 0; }
    // Tail blocks whose step had not finished when its result was due; their tail was dropped.
    uint64_t lateTailBlocks() const noexcept { return lateBlocks; }

protected:
    // Called when a tail block of input is ready; the default runs the step at once.
    virtual void startBackgroundProcessing();
    // Called before the step's result is used: true when it has finished (an override may wait
    // for it), false to drop that result and go on without it.
    virtual bool waitForBackgroundProcessing();
    // The step itself: one tail block from the background input into the tail output.
    void doBackgroundProcessing() noexcept;

private:
    void OnTailBlockComplete() noexcept;

    size_t headSize = 0, tailSize = 0;
    PartitionedConvolver headStage, tailStage;
    std::vector<float> headOutput;        // one call's worth at most: processed in head-size pieces
    std::vector<float> tailInput;         // the tail block of input being gathered
    std::vector<float> tailOutputNow;     // the tail's output for the current tail block
    std::vector<float> backgroundInput;   // handed to the step
    std::vector<float> backgroundOutput;  // written by the step
    std::vector<float> silence, discard;  // for blocks the step never saw
    size_t tailPosition = 0;
    uint32_t skippedBlocks = 0;           // blocks to feed as silence before the next step
    uint32_t stepSkippedBlocks = 0;       // handed to the step with its block
    bool stepInFlight = false;
    bool stepStale = false;
    uint64_t lateBlocks = 0;
};
