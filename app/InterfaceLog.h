#pragma once
#include "engine/TextLog.h"

#include <memory>

// The interface's log: every line goes to the log file when one is open, and the newest lines
// stay in memory for the console and for tests.
class InterfaceLog : public TextLog
{
public:
    static constexpr int kKeptLines = 256;

    void WriteLine(const juce::String& message) override;
    void SetFile(std::unique_ptr<juce::FileLogger> file);
    juce::StringArray RecentLines() const;
    bool Contains(const juce::String& line) const;

private:
    mutable juce::CriticalSection lock;
    juce::StringArray recent;
    std::unique_ptr<juce::FileLogger> fileLogger;
};
