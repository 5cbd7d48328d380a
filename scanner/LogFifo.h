#pragma once
// Progress lines of a plug-in scan: one writer (the scanner's thread), one reader (the module
// API's progress query). A full FIFO drops the new line.

#include <juce_core/juce_core.h>

template <int Capacity>
class LogFifo
{
public:
    // False when the line did not fit.
    bool Push(const juce::String& line)
    {
        const auto scope = fifo.write(1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;
        lines[scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2] = line;
        return true;
    }

    // Takes up to n lines, oldest first; the number taken.
    int Pop(juce::String* out, int n)
    {
        if (out == nullptr || n <= 0)
            return 0;
        const auto scope = fifo.read(n);
        int taken = 0;
        scope.forEach([&](int index) { out[taken++] = std::exchange(lines[index], {}); });
        return taken;
    }

    int Waiting() const { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { Capacity };
    juce::String lines[Capacity];
};
