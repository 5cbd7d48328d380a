/*
 * Keeps one process-wide list of ready instances, found again by engine and description
 * identifier, and a second list of engines that are closing, both under the same mutex. A load
 * opens a Scope, which creates and stores the instances; Take hands them over one by one, and the
 * Scope's end destroys the rest. Abort is noticed by a Create waiting on another thread, which
 * then returns without an instance.
 */
#include "modules/framework/PreparedPluginInstances.h"

#include "engine/VoderirEngine.h"

#include <algorithm>
#include <mutex>

namespace prepared_plugins
{
namespace
{
struct Kept
{
    VoderirEngine* engine;
    juce::String identifier;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

std::mutex& keptLock()
{
    static std::mutex m;
    return m;
}

// Hold keptLock() for any use of this list; the same goes for aborted().
std::vector<Kept>& kept()
{
    static std::vector<Kept> k;
    return k;
}

constexpr int kBlockSize = 128;

std::vector<VoderirEngine*>& aborted()
{
    static std::vector<VoderirEngine*> a;
    return a;
}

// Takes keptLock() itself, so the caller must not hold it: std::mutex is not recursive.
bool IsAborted(VoderirEngine& engine)
{
    const std::lock_guard<std::mutex> guard(keptLock());
    const auto& a = aborted();
    return std::find(a.begin(), a.end(), &engine) != a.end();
}

// What an asynchronous creation hands back; shared, so that a creation given up on can still
// finish later on the message thread and release its instance.
struct Pending
{
    juce::WaitableEvent done;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};
} // namespace

std::unique_ptr<juce::AudioPluginInstance> Create(VoderirEngine& engine, const juce::PluginDescription& d, double rate,
                                                  int blockSize, juce::String& error)
{
    // A type no format knows fails here: the format manager would only post that failure to the
    // message thread and wait for it (under the player lock, when a patch names an unknown type).
    if (!IsHosted(engine, d))
    {
        error = "No compatible plug-in format exists for this plug-in";
        return nullptr;
    }
    auto& formats = engine.GetPluginFormatManager();
    // The asynchronous path would deadlock here, as its callback runs on the very thread that
    // would be waiting.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        return formats.createPluginInstance(d, rate, blockSize, error);
    auto pending = std::make_shared<Pending>();
    formats.createPluginInstanceAsync(d, rate, blockSize,
                                      [pending](std::unique_ptr<juce::AudioPluginInstance> made, const juce::String& e) {
                                          // Instance and error are stored before the signal, and
                                          // the waiting thread reads them only after it.
                                          pending->instance = std::move(made);
                                          pending->error = e;
                                          pending->done.signal();
                                      });
    // Wakes every 50 ms to look for an abort; otherwise it waits as long as the creation takes.
    while (!pending->done.wait(50))
        if (IsAborted(engine))
        {
            error = "The plug-in was not created: the instance is closing";
            return nullptr;
        }
    error = pending->error;
    return std::move(pending->instance);
}

void Abort(VoderirEngine& engine)
{
    const std::lock_guard<std::mutex> guard(keptLock());
    aborted().push_back(&engine);
}

// Compares the address only, so the engine may already be destroyed. Without this call, a later
// engine at the same address would be refused its plug-ins.
void Forget(const VoderirEngine* engine)
{
    const std::lock_guard<std::mutex> guard(keptLock());
    auto& a = aborted();
    a.erase(std::remove(a.begin(), a.end(), engine), a.end());
}

bool IsHosted(VoderirEngine& engine, const juce::PluginDescription& d)
{
    if (d.pluginFormatName == "VST" || d.fileOrIdentifier.endsWithIgnoreCase(".dll"))
        return false; // never made here: no such format
    for (auto* format : engine.GetPluginFormatManager().getFormats())
        if (format->getName() == d.pluginFormatName)
            return true;
    return false;
}

// Duplicates stay separate entries, so a plug-in stored twice serves two calls of Take.
void Put(VoderirEngine& engine, const juce::PluginDescription& d, std::unique_ptr<juce::AudioPluginInstance> instance)
{
    const std::lock_guard<std::mutex> guard(keptLock());
    kept().push_back({ &engine, d.createIdentifierString(), std::move(instance) });
}

// Removes the entry it hands out, so with one instance kept, a second call for the same plug-in
// leaves prepared false.
std::unique_ptr<juce::AudioPluginInstance> Take(VoderirEngine& engine, const juce::PluginDescription& d, bool& prepared)
{
    prepared = false;
    const auto identifier = d.createIdentifierString();
    const std::lock_guard<std::mutex> guard(keptLock());
    auto& all = kept();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->engine == &engine && it->identifier == identifier)
        {
            auto instance = std::move(it->instance);
            all.erase(it);
            prepared = true;
            return instance;
        }
    return nullptr;
}

std::vector<std::unique_ptr<juce::AudioPluginInstance>> TakeAll(VoderirEngine& engine)
{
    // Handed back rather than destroyed in place, so that the instances end after the lock is
    // released; kept failures are dropped.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> taken;
    const std::lock_guard<std::mutex> guard(keptLock());
    auto& all = kept();
    for (auto it = all.begin(); it != all.end();)
        if (it->engine == &engine)
        {
            if (it->instance != nullptr)
                taken.push_back(std::move(it->instance));
            it = all.erase(it);
        }
        else
            ++it;
    return taken;
}

Scope::Scope(VoderirEngine& e, const std::vector<juce::PluginDescription>& descriptions) : engine(e)
{
    const double rate = engine.GetSampleRate() > 0 ? engine.GetSampleRate() : 44100;
    for (const auto& d : descriptions)
    {
        if (!IsHosted(engine, d))
            continue;
        juce::String message;
        // A failure is left to the factory, which tries again and reports it.
        Put(engine, d, Create(engine, d, rate, kBlockSize, message));
    }
}

// Empties everything kept for this engine, not only what this Scope stored.
Scope::~Scope() { TakeAll(engine); }
} // namespace prepared_plugins
