#include "platform/Platform.h"
#include "platform/Ticks.h"

#include <juce_events/juce_events.h>

bool WindowsPlatform::IsMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

int64_t WindowsPlatform::GetPerformanceCounter() { return strandel::platform::HighResolutionTicks(); }

int64_t WindowsPlatform::GetPerformanceFrequency() { return strandel::platform::HighResolutionTicksPerSecond(); }

void* WindowsPlatform::LoadFactory(const char* libraryPath, const wchar_t*)
{
    if (libraryPath == nullptr)
        return nullptr;
    // The object "New" returns runs code of the library, so the library stays loaded for the
    // life of the process rather than being freed under it.
    auto* library = new juce::DynamicLibrary();
    if (!library->open(juce::String::fromUTF8(libraryPath)))
    {
        delete library;
        return nullptr;
    }
    using Factory = void* (*)();
    auto factory = reinterpret_cast<Factory>(library->getFunction("New"));
    if (factory == nullptr)
    {
        delete library; // closes it again: nothing of it is in use
        return nullptr;
    }
    return factory();
}
