#include "app/InterfaceLog.h"

void InterfaceLog::WriteLine(const juce::String& message)
{
    const juce::ScopedLock sl(lock);
    recent.add(message);
    if (recent.size() > kKeptLines)
        recent.removeRange(0, recent.size() - kKeptLines);
    if (fileLogger != nullptr)
        fileLogger->logMessage(message);
}

void InterfaceLog::SetFile(std::unique_ptr<juce::FileLogger> file)
{
    const juce::ScopedLock sl(lock);
    fileLogger = std::move(file);
}

juce::StringArray InterfaceLog::RecentLines() const
{
    const juce::ScopedLock sl(lock);
    return recent;
}

bool InterfaceLog::Contains(const juce::String& line) const
{
    const juce::ScopedLock sl(lock);
    return recent.contains(line);
}
