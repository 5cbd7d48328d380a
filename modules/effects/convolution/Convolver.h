#pragma once
// One channel's two-stage convolver whose tail steps run on a thread of its own ("v"). The audio
// thread never waits for a tail step unless the convolver is in non-real-time mode (offline
// renders), where exactness matters more than time; it hands a step over by posting a semaphore,
// which never locks.

#include "dsp/TwoStageConvolver.h"
#include "platform/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class Convolver;

class ConvolverBackgroundThread : public juce::Thread
{
public:
    explicit ConvolverBackgroundThread(Convolver& owner);
    ~ConvolverBackgroundThread() override;
    void run() override;

    // Tests make the real-time start fail to check the fallback to a normal thread.
    static void ForceRealtimeStartFailureForTesting(bool fail);

private:
    Convolver& owner;
};

class Convolver : public TwoStageConvolver
{
public:
    Convolver();
    ~Convolver() override;

    void SetNonRealtime(bool offline) noexcept { nonRealtime.store(offline); }
    bool IsTailDone() const noexcept { return tailDone.load() == 1; }

    // Tests hold the tail thread before its next step to make a tail block late.
    void HoldBackgroundForTesting(bool hold);

protected:
    void startBackgroundProcessing() override;
    bool waitForBackgroundProcessing() override;

private:
    friend class ConvolverBackgroundThread;
    void RunBackgroundStep();

    std::atomic<int32_t> tailDone { 1 };
    strandel::platform::WakeSignal stepWanted; // posted by the audio thread for each tail block
    strandel::platform::WakeSignal stepDone;   // posted by the tail thread after each step
    juce::WaitableEvent released { true };
    std::atomic<bool> nonRealtime { false };
    std::unique_ptr<ConvolverBackgroundThread> thread;
};
