#pragma once
// Asks the content server for "serverinfo.txt" as the interface starts and reads it once, five
// seconds later: the start-up entries are collected and the running product's patch packs are
// queued as downloads into its factory patch folder (packs already there are not fetched again).
// Without a content server nothing is requested and the log says so.

#include <juce_events/juce_events.h>

#include <string>
#include <vector>

class MotherModuleAPI;

class ServerInformation : private juce::Timer
{
public:
    static constexpr juce::int64 kMaxBytes = 1000000;

    explicit ServerInformation(MotherModuleAPI& api, int delayMs = 5000);
    ~ServerInformation() override;

    const std::vector<std::string>& GetStartupEntries() const noexcept { return startupEntries; }
    // The timer's work, at once (tests).
    void ReadNow() { timerCallback(); }

private:
    void timerCallback() override;

    MotherModuleAPI* const api;
    std::vector<std::string> startupEntries;
};
