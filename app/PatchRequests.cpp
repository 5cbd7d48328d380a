// Serving the requests the processor queues (restoring host state, start-up patches) until the
// command queues take them over.
#include "app/StrandelInterface.h"
#include "platform/SafeText.h"
#include "engine/VoderirPlayer.h"

namespace
{
class RequestWorker : public juce::Thread
{
public:
    explicit RequestWorker(StrandelInterface& i) : juce::Thread("loadpatchthread"), itf(i) {}
    // Asks the thread to stop, which also ends its wait early, and gives a load in progress up to
    // four seconds.
    ~RequestWorker() override { stopThread(4000); }

    void run() override
    {
        while (!threadShouldExit())
        {
            itf.ServeQueuedRequests();
            wait(20);
        }
    }

private:
    StrandelInterface& itf;
};
}

void StrandelInterface::ServeQueuedRequests()
{
    // Each request has its own error text, so one load's message is not logged again for the next.
    for (auto& request : TakeQueuedRequests())
    {
        std::string error;
        switch (request.kind)
        {
            case InterfaceRequest::Kind::LoadPatch:
            case InterfaceRequest::Kind::LoadBuiltInPatch: LoadPatch(request.text, error); break;
            case InterfaceRequest::Kind::LoadDAWPatch:
                LoadDAWPatch(request.data.getData(), request.data.getSize(), error);
                break;
            case InterfaceRequest::Kind::ReloadPluginLists: break; // the plug-in scan control's
        }
        if (!error.empty())
            Log(strandel::TextFromBytes(error));
    }
}

void StrandelInterface::StartRequestWorker()
{
    // The check and the start share the lock, so two callers cannot start two workers.
    const juce::ScopedLock sl(requestLock);
    if (requestWorker == nullptr)
    {
        requestWorker = std::make_unique<RequestWorker>(*this);
        requestWorker->startThread();
    }
}

void StrandelInterface::StopRequestWorker()
{
    // The worker is moved out under the lock but destroyed after it is released. Its destructor
    // may wait seconds for a load to finish, and requestLock is not held for that time.
    std::unique_ptr<juce::Thread> worker;
    {
        const juce::ScopedLock sl(requestLock);
        worker = std::move(requestWorker);
    }
    worker.reset();
}
