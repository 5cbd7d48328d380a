#pragma once
// Patch loads asked for on the audio thread, where a command cannot be built (it allocates): a
// fixed lock-free queue that a message-thread timer empties, in order, into load commands through
// the module's API. A step s becomes "+s" or "-s", a program p becomes "p".

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>

class ModuleAPI;

class PatchStepQueue : private juce::Timer
{
public:
    static constexpr int kCapacity = 64;

    explicit PatchStepQueue(ModuleAPI& api, int intervalMs = 20);
    ~PatchStepQueue() override;

    // Audio thread. A full queue loses the newest load: the audio thread never waits.
    void PushStep(int step) { Push(false, step); }
    void PushProgram(int program) { Push(true, program); }
    // Message thread: runs every queued load.
    void Deliver();
    int Pending() const { return fifo.getNumReady(); }

private:
    struct Load
    {
        bool program = false;
        int value = 0;
    };
    void Push(bool program, int value);
    void timerCallback() override { Deliver(); }

    ModuleAPI& api;
    juce::AbstractFifo fifo { kCapacity };
    std::array<Load, kCapacity> loads {};
};
