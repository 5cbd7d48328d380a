#pragma once
// The introduction patch is offered once per process: by the first editor shown while no patch
// is loaded and no command is queued or running. Every editor of the process shares the flag.

class StrandelInterface;

namespace IntroductionPatch
{
    constexpr const char* name = "INTRODUCTION";

    // Queues the patch when the conditions hold and it was not queued before; true when it was.
    bool QueueOnce (StrandelInterface& itf);
    bool WasQueued();
}
