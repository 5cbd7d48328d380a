#pragma once
#include "platform/Ticks.h"

#include <atomic>
#include <cstdint>

// Times a piece of audio-thread work and publishes the mean duration of every completed batch of
// runs. It only counts: reporting is left to whoever reads it, so the audio thread never logs.
class StageTimer
{
public:
    StageTimer(const char* timerName, int runsPerReport) noexcept : name(timerName), runs(runsPerReport) {}

    class Scope
    {
    public:
        explicit Scope(StageTimer& t) noexcept : timer(t), start(strandel::platform::HighResolutionTicks()) {}
        ~Scope() { timer.Add(strandel::platform::HighResolutionTicks() - start); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        StageTimer& timer;
        int64_t start;
    };

    const char* GetName() const noexcept { return name; }
    // Mean seconds per run of the last completed batch (0 before the first).
    double GetMeanSeconds() const noexcept { return meanSeconds.load(); }
    int64_t GetReports() const noexcept { return reports.load(); }

private:
    void Add(int64_t ticks) noexcept
    {
        total += ticks;
        if (++count < runs)
            return;
        const int64_t perSecond = strandel::platform::HighResolutionTicksPerSecond();
        meanSeconds.store(perSecond > 0 ? double(total) / double(perSecond) / count : 0.0);
        reports.fetch_add(1);
        total = 0;
        count = 0;
    }

    const char* name;
    int runs;
    int count = 0;
    int64_t total = 0;
    std::atomic<double> meanSeconds { 0.0 };
    std::atomic<int64_t> reports { 0 };
};
