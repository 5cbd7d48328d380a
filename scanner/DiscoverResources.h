#pragma once
// The background listing of the resource files the selector pages offer (Lua scripts, sample
// banks, cabinet and reverb impulse responses, backing tracks, tuning files), and the loop
// folders named by "Plugins/loops.txt". The lists are process-wide: a run replaces them, every
// page reads copies of them.

#include <juce_core/juce_core.h>

#include <atomic>
#include <set>

class ModuleAPI;

enum class ResourceKind
{
    luaScripts,
    sampleBanks,
    cabinets,
    reverbs,
    backingTracks,
    tunings,
    count
};

// A copy of the kind's last discovered list (empty before any run listed it).
juce::Array<juce::File> DiscoveredResources(ResourceKind kind);

// Adds the loop folders of "Plugins/loops.txt" in the user data folder (outermost ones only,
// compared ignoring case). A missing file adds nothing; reading creates nothing.
void ReadLoopFolders(std::set<juce::String>& folders);
// The same over the file's text (for the reader's fuzz target).
void ReadLoopFoldersFromText(const juce::String& text, std::set<juce::String>& folders);

class DiscoverResourcesThread : public juce::Thread
{
public:
    static constexpr int64_t budgetMs = 2000;
    static constexpr int stopWaitMs = 10000;

    explicit DiscoverResourcesThread(ModuleAPI* api = nullptr);
    ~DiscoverResourcesThread() override;

    void run() override;

    // Sets the module API, clears the busy flag, takes the start time and starts the thread.
    void Start(ModuleAPI& api, int64_t startTimeMs = juce::Time::currentTimeMillis());
    // Asks the thread to stop and waits for it. A walk still going 10 s after the request drops
    // out at its next entry (keeping that kind's earlier list); the wait goes on until it has.
    void Stop();

    bool IsBusy() const noexcept { return busy.load(); }
    // True once a stop has waited the full 10 s: the walk drops out at its next entry.
    bool IsAbandoned() const noexcept { return abandon.load(); }

    // Tests hold a run at its start until the event is signalled (null: no hold).
    static std::atomic<juce::WaitableEvent*>& StartGate() noexcept;

protected:
    ModuleAPI* moduleApi = nullptr;
    std::atomic<bool> busy { false };
    int64_t startTime = 0;

private:
    bool BudgetHolds() const;
    // Files below folder matching pattern, in walk order; false when the walk was dropped.
    bool Walk(const juce::File& folder, const juce::String& pattern, juce::Array<juce::File>& out);
    void ListKind(ResourceKind kind, const char* setting, const char* first, const char* second);

    std::atomic<bool> abandon { false };
};
