#pragma once
// A rack processor whose sound goes on after its input stops (a reverb's impulse response) says for
// how long, so the plug-in can report the rack's tail and hosts do not cut renders short. A side
// interface rather than a new virtual of the processor family: that family's order of operations is
// fixed for external libraries. Processors without it have no tail.

class TailReporter
{
public:
    // Any thread; never waits.
    virtual double GetTailSeconds() const = 0;

protected:
    ~TailReporter() = default;
};
