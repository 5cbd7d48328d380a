/*
 * Sends a log line down one of two routes, picked by the calling thread's id. On the thread a
 * RealTimeScope has marked, the line goes only into the notice queue, or is dropped when no queue
 * is set; elsewhere it goes out at once. The lock covers the kept lines and the file logger, while
 * the ring, queue and thread id are atomics read without it.
 */
#include "app/InterfaceLog.h"

#include "modules/framework/LogCharacterRing.h"

bool InterfaceLog::OnRealTimeThread() const noexcept
{
    const auto id = realTimeThread.load();
    return id != nullptr && id == juce::Thread::getCurrentThreadId();
}

void InterfaceLog::WriteLine(const juce::String& message)
{
    if (OnRealTimeThread())
    {
        if (auto* queue = noticeQueue.load())
            queue->Push(AudioNotice::Kind::logLine, message.toRawUTF8());
        return;
    }
    WriteLineNow(message);
}

void InterfaceLog::WriteLineNow(const juce::String& message)
{
    if (auto* ring = characterRing.load())
        ring->Push(message.toRawUTF8(), true);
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

std::unique_ptr<juce::FileLogger> InterfaceLog::TakeFile()
{
    const juce::ScopedLock sl(lock);
    // The move leaves the member null, so later lines skip the file until SetFile supplies
    // another.
    return std::move(fileLogger);
}

juce::File InterfaceLog::GetFilePath() const
{
    const juce::ScopedLock sl(lock);
    return fileLogger != nullptr ? fileLogger->getLogFile() : juce::File();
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
