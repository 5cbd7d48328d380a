/*
 * Ties an observer's registration to its lifetime, because the engine lists observers by raw
 * pointer.
 */
#include "engine/VoderirEngineObserver.h"
#include "engine/VoderirEngine.h"

VoderirEngineObserver::VoderirEngineObserver(bool receives, bool wantsFrames)
    : receivesMessages(receives), wantsMediaFrames(wantsFrames)
{
}

VoderirEngineObserver::VoderirEngineObserver(VoderirEngine* e)
{
    // A null engine leaves the observer unregistered, with the default flags.
    if (e != nullptr)
        e->AddObserver(this);
}

VoderirEngineObserver::~VoderirEngineObserver()
{
    if (engine != nullptr)
        engine->RemoveObserver(this);
}
