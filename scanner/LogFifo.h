#pragma once
// Progress lines of a plug-in scan: a fixed array of lines indexed by an AbstractFifo. The writer
// drops the oldest line when the FIFO is full, which pops on the writer's side while the module
// API's progress query pops too: both pops take one small lock. No audio thread comes here.

#include <juce_core/juce_core.h>

#include <mutex>
#include <utility>

template <int Capacity>
class LogFifo
{
public:
    // Copies up to n lines into free slots; the number written.
    int Push(const juce::String* in, int n)
    {
        if (in == nullptr || n <= 0)
            return 0;
        const auto scope = fifo.write(n);
        int written = 0;
        scope.forEach([&](int index) { lines[index] = in[written++]; });
        return written;
    }
    bool Push(const juce::String& line) { return Push(&line, 1) == 1; }

    // Pushes one line, first dropping the oldest when the FIFO is full.
    void PushDroppingOldest(const juce::String& line)
    {
        if (Push(line))
            return;
        juce::String oldest;
        Pop(&oldest, 1);
        Push(line);
    }

    // Moves up to n lines out, oldest first; the number read.
    int Pop(juce::String* out, int n)
    {
        if (out == nullptr || n <= 0)
            return 0;
        const std::lock_guard<std::mutex> guard(popLock);
        const auto scope = fifo.read(n);
        int taken = 0;
        scope.forEach([&](int index) { out[taken++] = std::exchange(lines[index], {}); });
        return taken;
    }

    int Waiting() const { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { Capacity };
    juce::String lines[Capacity];
    std::mutex popLock;
};
