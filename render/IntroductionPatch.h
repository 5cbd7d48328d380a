#pragma once
// The introduction patch is offered once per process: by the first editor shown while no patch
// is loaded and no command is queued or running. Every editor of the process shares the flag.
// An editor asks on every tick of its timer until the patch is queued or a rack has been loaded
// (restored, chosen or rebuilt): a start whose first tick finds the queue busy or a frame holding
// the player lock still gets its rack, and a rack the user has is never replaced.

class StrandelInterface;

namespace IntroductionPatch
{
    constexpr const char* name = "INTRODUCTION";

    // Queues the patch when the conditions hold and it was not queued before; true when it was.
    bool QueueOnce (StrandelInterface& itf);
    bool WasQueued();
}

class IntroductionOffer
{
public:
    explicit IntroductionOffer (StrandelInterface& owner) : itf (owner) {}
    // Asks once more; true while the offer stays open (ask again on the next tick).
    bool Tick();

private:
    StrandelInterface& itf;
    bool open = true;
};
