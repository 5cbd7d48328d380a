#pragma once
#include <string>

class VoderirEngine;
struct VoderirFrame;

// Notifications the engine sends: transport changes, messages, finished jobs and media frames.
// Operation order is fixed (slots 1-4, 9, 10, 14 and 15 are reserved and never called).
// OnStop, OnStopped, OnStart and OnStarted may come on the audio thread (a transport request is
// served inside a frame): they must not allocate, lock, log or wait; hand anything slow to
// another thread through a lock-free queue.
class VoderirEngineObserver
{
public:
    VoderirEngineObserver() = default;
    VoderirEngineObserver(bool receivesMessages, bool wantsMediaFrames);
    explicit VoderirEngineObserver(VoderirEngine* engine);
    virtual ~VoderirEngineObserver(); // unregisters from its engine when registered

    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    virtual void Reserved4() {}
    virtual void OnStop() {}
    virtual void OnStopped() {}
    virtual void OnStart() {}
    virtual void OnStarted() {}
    virtual void Reserved9() {}
    virtual void Reserved10(std::string) {}
    virtual void OnJobFinished(std::string) {}
    virtual void OnEngineMessage(int /*level*/, const std::string& /*text*/) {}
    virtual void OnMediaFrame(void* /*mediaSource*/, VoderirFrame& /*frame*/) {}
    virtual void Reserved14() {}
    virtual void Reserved15() {}

    VoderirEngine* engine = nullptr;
    bool receivesMessages = true;
    bool wantsMediaFrames = false;

    VoderirEngineObserver(const VoderirEngineObserver&) = delete;
    VoderirEngineObserver& operator=(const VoderirEngineObserver&) = delete;
};
