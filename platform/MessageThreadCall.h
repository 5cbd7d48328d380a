#pragma once
// Runs a step on the JUCE message thread and waits until it has run; on the message thread itself
// the step runs at once. Some plug-in formats must be set up there, whichever thread builds them.

#include <functional>

// Waits in short steps; a waiting juce::Thread that is asked to exit stops waiting, and the step
// is then dropped if it has not started yet (one that has started is waited for). False when the
// step did not run: dropped, or no message manager takes it.
bool WaitForExecutionOnMainThread(std::function<void()> step, int stepMilliseconds = 20);
