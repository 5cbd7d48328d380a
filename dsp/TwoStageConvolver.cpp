/*
 * Splits an impulse response between a head stage run inside each call and a tail stage run once
 * per tail block. process gathers input for the tail while it plays the tail result of an earlier
 * block, and OnTailBlockComplete exchanges the buffers at each block boundary. From start to
 * finish a step owns the background buffers and stepSkippedBlocks, so the audio side touches them
 * only once the wait hook has returned true.
 */
#include "dsp/TwoStageConvolver.h"

#include <algorithm>
#include <cstring>

namespace
{
size_t NextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
}

bool TwoStageConvolver::init(size_t headBlockSize, size_t tailBlockSize, const float* ir, size_t irLen)
{
    if (headBlockSize == 0 || tailBlockSize == 0)
        return false;
    headSize = NextPowerOfTwo(headBlockSize);
    tailSize = std::max(headSize, NextPowerOfTwo(tailBlockSize));
    if (ir == nullptr)
        irLen = 0;
    // A tail result is first heard two tail blocks after its input began. With tailSize 1024,
    // samples 0 to 1023 are handed over at 1024 and play from 2048, so the tail starts at
    // ir[2048].
    const size_t headLength = std::min(irLen, 2 * tailSize);
    headStage.Init(headSize, ir, headLength);
    const size_t tailLength = irLen - headLength;
    tailStage.Init(tailSize, tailLength > 0 ? ir + headLength : nullptr, tailLength);
    headOutput.assign(headSize, 0.0f);
    const size_t tailBuffers = tailLength > 0 ? tailSize : 0;
    tailInput.assign(tailBuffers, 0.0f);
    tailOutputNow.assign(tailBuffers, 0.0f);
    backgroundInput.assign(tailBuffers, 0.0f);
    backgroundOutput.assign(tailBuffers, 0.0f);
    silence.assign(tailBuffers, 0.0f);
    discard.assign(tailBuffers, 0.0f);
    tailPosition = 0;
    skippedBlocks = stepSkippedBlocks = 0;
    stepInFlight = stepStale = false;
    lateBlocks = 0;
    return true;
}

void TwoStageConvolver::process(const float* input, float* output, size_t len) noexcept
{
    if (headSize == 0)
    {
        std::fill(output, output + len, 0.0f);
        return;
    }
    const bool tail = hasTail();
    size_t done = 0;
    while (done < len)
    {
        size_t chunk = std::min(len - done, headSize);
        // Stopping at the tail boundary makes tailPosition reach tailSize exactly, so the exchange
        // falls between two samples of output.
        if (tail)
            chunk = std::min(chunk, tailSize - tailPosition);
        const float* in = input + done;
        // The input is saved before out is written, which lets input and output be the same
        // buffer.
        if (tail)
            std::memcpy(tailInput.data() + tailPosition, in, chunk * sizeof(float));
        headStage.Process(in, headOutput.data(), chunk);
        float* out = output + done;
        if (tail)
        {
            const float* t = tailOutputNow.data() + tailPosition;
            for (size_t i = 0; i < chunk; ++i)
                out[i] = headOutput[i] + t[i];
            tailPosition += chunk;
            if (tailPosition == tailSize)
                OnTailBlockComplete();
        }
        else
        {
            std::memcpy(out, headOutput.data(), chunk * sizeof(float));
        }
        done += chunk;
    }
}

void TwoStageConvolver::OnTailBlockComplete() noexcept
{
    tailPosition = 0;
    const bool ready = !stepInFlight || waitForBackgroundProcessing();
    if (!ready)
    {
        // The step still runs on an older block: the coming tail block goes without its tail, and
        // the block just gathered reaches the tail stage as silence, so the history keeps its place.
        ++lateBlocks;
        // The running step's result belongs to the block now starting, so it is too late by the
        // next boundary and must be dropped there.
        stepStale = true;
        skippedBlocks = std::min<uint32_t>(skippedBlocks + 1, uint32_t(tailStage.Partitions() + 1));
        std::fill(tailOutputNow.begin(), tailOutputNow.end(), 0.0f);
        return;
    }
    if (stepInFlight && !stepStale)
        tailOutputNow.swap(backgroundOutput);
    else
        std::fill(tailOutputNow.begin(), tailOutputNow.end(), 0.0f);
    stepStale = false;
    // The block and its skip count must be in place before the start hook, since an override may
    // begin reading them at once.
    backgroundInput.swap(tailInput);
    stepSkippedBlocks = skippedBlocks;
    skippedBlocks = 0;
    stepInFlight = true;
    startBackgroundProcessing();
}

void TwoStageConvolver::startBackgroundProcessing() { doBackgroundProcessing(); }

bool TwoStageConvolver::waitForBackgroundProcessing() { return true; }

void TwoStageConvolver::doBackgroundProcessing() noexcept
{
    // The skipped blocks are older than the background input, so their silence goes in first;
    // their output time has passed.
    for (; stepSkippedBlocks > 0; --stepSkippedBlocks)
        tailStage.Process(silence.data(), discard.data(), tailSize);
    tailStage.Process(backgroundInput.data(), backgroundOutput.data(), tailSize);
}
