#pragma once
#include <juce_core/juce_core.h>

// Where the engine writes its plain log lines (the host interface passes its log).
class TextLog
{
public:
    virtual ~TextLog() = default;
    virtual void WriteLine(const juce::String& line) = 0;
};
