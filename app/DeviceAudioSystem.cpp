// The standalone program's audio device as the interface sees it: the shell registers how to
// reach its holder's device manager; a plug-in host registers nothing.
#include "app/StrandelInterface.h"
#include "engine/JuceAudioSystem.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
std::function<juce::AudioDeviceManager*()>& DeviceManagerSource()
{
    static std::function<juce::AudioDeviceManager*()> source;
    return source;
}
} // namespace

void StrandelInterface::RegisterStandaloneDeviceManager(std::function<juce::AudioDeviceManager*()> source)
{
    DeviceManagerSource() = std::move(source);
}

JuceAudioSystem* StrandelInterface::GetDeviceAudioSystem()
{
    if (deviceAudioSystem != nullptr)
        return deviceAudioSystem.get();
    if (wrapperType != juce::AudioProcessor::wrapperType_Standalone || !DeviceManagerSource())
        return nullptr;
    auto* manager = DeviceManagerSource()();
    return manager != nullptr ? CreateDeviceAudioSystem(*manager) : nullptr;
}

JuceAudioSystem* StrandelInterface::CreateDeviceAudioSystem(juce::AudioDeviceManager& deviceManager)
{
    deviceAudioSystem = std::make_unique<JuceAudioSystem>(deviceManager, &log);
    return deviceAudioSystem.get();
}

juce::String StrandelInterface::GetAudioDeviceName()
{
    // Only the standalone program owns a device; "?" wherever none can be named.
    auto* system = wrapperType == juce::AudioProcessor::wrapperType_Standalone ? GetDeviceAudioSystem() : nullptr;
    const auto name = system != nullptr ? system->GetCurrentDeviceName(false) : juce::String();
    return name.isNotEmpty() ? name : juce::String("?");
}
