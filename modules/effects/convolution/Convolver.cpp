#include "modules/effects/convolution/Convolver.h"

namespace
{
std::atomic<bool> forceRealtimeFailure { false };
std::atomic<bool> fallbackLogged { false };
}

void ConvolverBackgroundThread::ForceRealtimeStartFailureForTesting(bool fail) { forceRealtimeFailure = fail; }

ConvolverBackgroundThread::ConvolverBackgroundThread(Convolver& o) : juce::Thread("v"), owner(o)
{
    if (forceRealtimeFailure.load() || !startRealtimeThread(juce::Thread::RealtimeOptions {}))
    {
        // Without real-time rights (containers, CI) the tail still has to run.
        if (!fallbackLogged.exchange(true))
            juce::Logger::writeToLog("Convolver tail thread runs without real-time priority");
        startThread();
    }
}

ConvolverBackgroundThread::~ConvolverBackgroundThread()
{
    signalThreadShouldExit();
    owner.stepWanted.Post();
    owner.released.signal();
    stopThread(2000);
}

void ConvolverBackgroundThread::run()
{
    while (!threadShouldExit())
    {
        // The time limit only bounds how long an exit request may go unseen.
        if (!owner.stepWanted.Wait(100))
            continue;
        owner.released.wait(-1);
        if (threadShouldExit())
            return;
        owner.RunBackgroundStep();
    }
}

Convolver::Convolver()
{
    released.signal(); // the test hold starts open
    thread = std::make_unique<ConvolverBackgroundThread>(*this);
}

Convolver::~Convolver() { thread.reset(); }

void Convolver::HoldBackgroundForTesting(bool hold)
{
    if (hold)
        released.reset();
    else
        released.signal();
}

void Convolver::RunBackgroundStep()
{
    doBackgroundProcessing();
    tailDone.exchange(1);
    stepDone.Post();
}

void Convolver::startBackgroundProcessing()
{
    tailDone.exchange(0);
    if (thread == nullptr || !thread->isThreadRunning())
    {
        // No thread to hand the step to: run it here rather than lose the tail.
        doBackgroundProcessing();
        tailDone.exchange(1);
        return;
    }
    stepWanted.Post();
}

bool Convolver::waitForBackgroundProcessing()
{
    if (nonRealtime.load())
    {
        // Posts of steps nobody waited for are taken here too: the flag decides.
        while (tailDone.load() == 0)
            stepDone.Wait(100);
        return true;
    }
    return tailDone.load() == 1;
}
