#pragma once
// What the pitch, scale and strike filters share: each new note is routed once, in its first
// frame, to the passed or the rejected frame, and then follows its source voice by id there for
// its whole life. Each frame keeps at most 8 voices when a note joins (the quietest makes room).
// Parameters 8 and 9 point at the two frames (kind 112).

#include "modules/framework/VoderirFrame.h"
#include "modules/notes/SwitchedFilterModule.h"

#include <atomic>

class RoutingFilterModule : public SwitchedFilterModule
{
public:
    static constexpr int kRejectedReference = 8;
    static constexpr int kPassedReference = 9;
    static constexpr int kMostKept = 8;

    explicit RoutingFilterModule(ModuleAPI& api);

    const VoderirFrame& Passed() const { return passed; }
    const VoderirFrame& Rejected() const { return rejected; }
    int GetPassedCount() const { return passedCount.load(std::memory_order_relaxed); }
    int GetRejectedCount() const { return rejectedCount.load(std::memory_order_relaxed); }

protected:
    // The switch as the audio thread reads it: on when above 0 in the processing table.
    bool SwitchOn() const;
    // Both frames take the source's information and follow its voices by id.
    void FollowSource(const VoderirFrame& source);
    // A voice in its first frame (age 1) joins the passed or the rejected frame; others are ignored.
    void Route(const VoderirFrame::Voice& voice, bool pass, float ms);
    void CountVoices();
    // The switch row at the bottom of the panel, lit while notes pass.
    void DrawSwitchRow(const Sprite& parent, MouseState& mouse);

private:
    VoderirFrame rejected;
    VoderirFrame passed;
    std::atomic<int> rejectedCount { 0 };
    std::atomic<int> passedCount { 0 };
};
