#pragma once
// The interface's log: every line goes to the log file when one is open and to the module API's
// character ring, and the newest lines stay in memory for tests. Lines written while the audio
// thread is inside a block wait in the engine's notice queue: the interface's timer writes them
// out, since the audio thread may not lock, allocate or touch the file.

#include "engine/AudioNoticeQueue.h"
#include "engine/TextLog.h"

#include <atomic>
#include <memory>

class LogCharacterRing;

class InterfaceLog : public TextLog
{
public:
    static constexpr int kKeptLines = 256;

    void WriteLine(const juce::String& message) override;
    // Writes at once, whatever the thread (the timer's side of the queue).
    void WriteLineNow(const juce::String& message);

    void SetFile(std::unique_ptr<juce::FileLogger> file);
    std::unique_ptr<juce::FileLogger> TakeFile();
    juce::File GetFilePath() const;
    void SetRing(LogCharacterRing* ring) noexcept { characterRing.store(ring); }
    void SetNoticeQueue(AudioNoticeQueue* queue) noexcept { noticeQueue.store(queue); }

    // Marks the calling thread as the real-time thread for the scope's life (one block).
    class RealTimeScope
    {
    public:
        explicit RealTimeScope(InterfaceLog& l) noexcept : log(l)
        {
            log.realTimeThread.store(juce::Thread::getCurrentThreadId());
        }
        ~RealTimeScope() { log.realTimeThread.store(nullptr); }

    private:
        InterfaceLog& log;
    };
    bool OnRealTimeThread() const noexcept;

    juce::StringArray RecentLines() const;
    bool Contains(const juce::String& line) const;

private:
    mutable juce::CriticalSection lock;
    juce::StringArray recent;
    std::unique_ptr<juce::FileLogger> fileLogger;
    std::atomic<LogCharacterRing*> characterRing { nullptr };
    std::atomic<AudioNoticeQueue*> noticeQueue { nullptr };
    std::atomic<juce::Thread::ThreadID> realTimeThread { nullptr };
};
