/*
 * Carries loads from one writing thread to a timer on the message thread, through a ring whose
 * positions AbstractFifo keeps.
 */
#include "modules/framework/PatchStepQueue.h"

#include "modules/framework/ModuleAPI.h"

#include <string>

PatchStepQueue::PatchStepQueue(ModuleAPI& moduleApi, int intervalMs) : api(moduleApi)
{
    startTimer(intervalMs);
}

PatchStepQueue::~PatchStepQueue()
{
    stopTimer();
}

void PatchStepQueue::Push(bool program, int value)
{
    // AbstractFifo keeps one slot free, so 63 loads fit; when it is full, both block sizes are 0
    // and nothing is stored.
    const auto scope = fifo.write(1);
    if (scope.blockSize1 > 0)
        loads[size_t(scope.startIndex1)] = { program, value };
    else if (scope.blockSize2 > 0)
        loads[size_t(scope.startIndex2)] = { program, value };
}

void PatchStepQueue::Deliver()
{
    while (fifo.getNumReady() > 0)
    {
        Load l;
        {
            // This scope ends before RunCommand, so the slot is free again while the command runs.
            const auto scope = fifo.read(1);
            l = loads[size_t(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }
        const std::string text = l.program ? std::to_string(l.value) : (l.value > 0 ? "+" : "") + std::to_string(l.value);
        api.RunCommand(0, 3, text);
    }
}
