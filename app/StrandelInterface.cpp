#include "app/StrandelInterface.h"
#include "engine/HalvardAmpWiring.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleFactory.h"

int GetInstrumentType(const juce::String& name)
{
    if (name.startsWith("Strandel") || name.startsWith("Brindle"))
        return 10;
    if (name.startsWith("Corvane"))
        return 30;
    return 0;
}

StrandelInterface::StrandelInterface(const juce::String& product, const juce::String& versionText, bool,
                                     int wrapper, const juce::String&, int index, const juce::String&)
    : productName(product), version(versionText), wrapperType(wrapper), instanceIndex(index),
      instrumentType(::GetInstrumentType(product))
{
    Log(productName + " " + version);
    ownedEngine = std::make_unique<VoderirEngine>(&log);
    Log("Setup Voderir Engine");
    ownedEngine->AddPlayer(std::make_shared<VoderirPlayer>(nullptr, ownedEngine.get(), false));
    ownedEngine->AddObserver(this);
    ownedEngine->GetPlatform().AddObserver(this);
    externalAudioSystem = std::make_unique<ExternalAudioSystem>(*ownedEngine, productName.toStdString());
    ownedEngine->SetAudioSystem(externalAudioSystem.get());
    // The host-level module API arrives with the module factory; until then the stage reports
    // nothing upward.
    ownedEngine->GetPlayer(0)->SetOutputProcessing(new HalvardAmpWiring(nullptr));
    InstallModuleFactory();
}

StrandelInterface::~StrandelInterface()
{
    StopRequestWorker();
    ownedEngine->RemoveObserver(this);
    ownedEngine->SetAudioSystem(nullptr);
    ownedEngine.reset();
    externalAudioSystem.reset();
}

void StrandelInterface::Log(const juce::String& text) { log.WriteLine(text); }

void StrandelInterface::OnEngineMessage(int level, const std::string& text)
{
    static const char* const prefixes[] = { "", "Warning: ", "Error: ", "Notification: ", "Comment: " };
    Log(juce::String(prefixes[juce::jlimit(0, 4, level)]) + juce::String::fromUTF8(text.c_str()));
}

void StrandelInterface::SetProcessingEnabled(bool enabled)
{
    processingEnabled = enabled;
    if (auto* player = ownedEngine->GetPlayer(0))
        player->SetProcessingEnabled(enabled);
}

void StrandelInterface::ClosePlayerWindows()
{
    if (auto* player = ownedEngine->GetPlayer(0))
    {
        player->CloseAllPluginWindows();
        player->RequestStopLiveTrack();
    }
}

void StrandelInterface::CloseAllPluginWindows()
{
    if (auto* player = ownedEngine->GetPlayer(0))
        player->CloseAllPluginWindows();
}

void StrandelInterface::LoadBasePatchModules() {}

void StrandelInterface::LoadRemotePatch() {}

void StrandelInterface::QueueRequest(InterfaceRequest request)
{
    const juce::ScopedLock sl(requestLock);
    requests.push_back(std::move(request));
}

std::vector<InterfaceRequest> StrandelInterface::TakeQueuedRequests()
{
    const juce::ScopedLock sl(requestLock);
    return std::exchange(requests, {});
}
