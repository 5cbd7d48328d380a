/*
 * Builds, serves and tears down the hub around one engine. The constructor joins log, module API,
 * engine, audio system and output stage before it reads the preferences and starts the timer; the
 * destructor parts them again, so that pointers between them are cleared before their targets end.
 * In between, ServiceRealTimeRequests turns notices, reload requests and finished scans into
 * messages, commands and fresh plug-in lists. Settings, scanner, focus and window size share
 * stateLock.
 */
#include "app/StrandelInterface.h"
#include "app/PatchSerial.h"
#include "engine/JuceAudioSystem.h"

#include "app/ByteBuffer.h"
#include "app/CommandFifo.h"
#include "app/InterfaceCommand.h"
#include "app/HostIdentity.h"
#include "app/PreferenceFiles.h"
#include "app/TreeTextReader.h"
#include "app/UserDataFolder.h"
#include "engine/AudioNoticeCodes.h"
#include "engine/HalvardAmpWiring.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/OpatchSettingsTable.h"
#include "modules/framework/PreparedPluginInstances.h"
#include "modules/framework/ServerInformation.h"
#include "scanner/PluginScanner.h"

// Matches case-sensitive prefixes, so "Strandel 3" gives 10 and "Corvane 2" gives 30, while a name
// with the word further in, such as "My Strandel", gives 0.
int GetInstrumentType(const juce::String& name)
{
    if (name.startsWith("Strandel") || name.startsWith("Brindle"))
        return 10;
    if (name.startsWith("Corvane"))
        return 30;
    return 0;
}

namespace
{
// How long the end of an interface waits for an aborted plug-in scan to finish.
constexpr int kScanEndPatienceMs = 15000;

// A preference file of the folder parsed whole; null when it cannot be read or has no root.
std::unique_ptr<TreeTextNode> ReadPreferenceFile(FileTree& folder, const char* name)
{
    ByteBuffer bytes;
    // ReadFile answers with an error text, so an empty answer means success. A file without bytes
    // is treated like one that failed to read.
    if (! folder.ReadFile(name, bytes).empty() || bytes.GetLength() <= 0)
        return nullptr;
    return TreeTextReader::ParseText(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetLength()));
}
} // namespace

// The type is worked out by the free function, written with :: because the member of the same name
// would hide it.
StrandelInterface::StrandelInterface(const juce::String& product, const juce::String& versionText, bool beta,
                                     int wrapper, const juce::String& extraText, int index,
                                     const juce::String& extraText2)
    : productName(product), version(versionText), wrapperType(wrapper), instanceIndex(index),
      instrumentType(::GetInstrumentType(product)),
      api(this, product.toStdString(), ::GetInstrumentType(product), wrapper),
      queueA(std::make_unique<CommandFifo>()), queueB(std::make_unique<CommandFifo>())
{
    log.SetRing(&api.GetLogRing());
    currentPatch.patchSerial = NextPatchSerial();

    const std::unique_ptr<FileTree> patches(api.OpenPatchFolder());
    OpenFileTree("Skins", false, true);

    SetOpatchNoiseGateDefault(instrumentType);
    SetHostIdentity(instrumentType, productName, version, beta, extraText);
    SetCrashLogInterface(this);
    if (InstallsCrashHandler(wrapperType))
        juce::SystemStats::setApplicationCrashHandler(&StrandelInterface::CrashHandler);

    OpenLogFile(extraText2);
    Log("Log file: " + log.GetFilePath().getFullPathName());
    Log(productName + " " + version);

    ownedEngine = std::make_unique<VoderirEngine>(&log);
    log.SetNoticeQueue(&ownedEngine->GetNoticeQueue());
    // The player has to exist before the output stage is set, since GetPlayer(0) is dereferenced
    // there at once.
    ownedEngine->AddPlayer(std::make_shared<VoderirPlayer>(&api, ownedEngine.get(), false));
    Log("User Directory: " + juce::String::fromUTF8(GetUserDataFolder().c_str()));
    Log("Setup Voderir Engine");
    ownedEngine->AddObserver(this);
    ownedEngine->GetPlatform().AddObserver(this);
    serverInformation = std::make_unique<ServerInformation>(api);

    externalAudioSystem = std::make_unique<ExternalAudioSystem>(*ownedEngine, productName.toStdString());
    ownedEngine->SetAudioSystem(externalAudioSystem.get());
    ownedEngine->GetPlayer(0)->SetOutputProcessing(new HalvardAmpWiring(&api));
    SetHostModuleAPI(&api);
    InstallModuleFactory();

    ReadPreferences();
    // Started last, so that a tick finds the engine, its player and the preferences in place.
    startTimer(200);
}

StrandelInterface::~StrandelInterface()
{
    // No tick may run or queue commands once the teardown has begun.
    stopTimer();
    // Goes before DestroyAllCommands, or its timer could still queue a download after the queues
    // were emptied.
    serverInformation.reset();
    // A loader waiting for this (message) thread to make a hosted plug-in gives up, so that its
    // command can be joined.
    prepared_plugins::Abort(*ownedEngine);
    DestroyAllCommands();
    if (auto running = GetScanner())
    {
        running->RequestAbort(); // also kills the child, so a hanging probe ends too
        // Polls in steps of 100 ms, so a scan that does not finish costs at most 150 sleeps, 15
        // seconds in all.
        for (int waited = 0; ! running->IsFinished() && waited < kScanEndPatienceMs; waited += 100)
            juce::Thread::sleep(100);
        SetScanner(nullptr); // the scanner's own end is bounded too
    }
    // Written while the module API and the settings, which supply the text, are still alive.
    WriteMainPreferences();

    Log("Stopping Voderir Engine");
    ownedEngine->GetPlatform().RemoveObserver(this);
    ownedEngine->RemoveObserver(this);

    Log("Destroying Voderir Engine");
    // Kept because reset() leaves ownedEngine null, and the prepared instances are still to be
    // forgotten under this address.
    auto* const engineAddress = ownedEngine.get();
    // The audio system was built on a reference to the engine but is destroyed after it, so the
    // engine lets go of it first. The log likewise drops the notice queue, which belongs to the
    // engine; the lines logged below would otherwise reach for a queue that has ended.
    ownedEngine->SetAudioSystem(nullptr);
    log.SetNoticeQueue(nullptr);
    ownedEngine.reset();

    prepared_plugins::Forget(engineAddress); // only its address: it has ended

    Log("Destroying audio system");
    externalAudioSystem.reset();
    deviceAudioSystem.reset();

    Log("Destroying interface");
    // CrashHandler finds its instance through this registration, so it must not outlast the
    // object.
    ClearCrashLogInterface();
    log.SetRing(nullptr); // the ring ends with the module API, before the log
}

void StrandelInterface::OpenLogFile(const juce::String& extraText2)
{
    const auto wrapperName =
        juce::AudioProcessor::getWrapperTypeDescription(juce::AudioProcessor::WrapperType(wrapperType));
    const auto file = juce::File(juce::String::fromUTF8(GetUserDataFolder().c_str()))
                          .getChildFile(productName + " Log " + wrapperName + ".txt");
    // The last argument caps what is kept of an existing log: a file above 131072 bytes (128 *
    // 1024) is trimmed when it is opened. Product and wrapper are part of the file name, so the
    // standalone program and a plug-in of the same product write to different files.
    log.SetFile(std::make_unique<juce::FileLogger>(
        file, productName + " " + version + " - " + extraText2 + " " + "64-bit", 131072));
}

// Each file is optional by itself: one that cannot be read leaves its values as they were and the
// next is still tried. Only a missing folder ends the whole read.
void StrandelInterface::ReadPreferences()
{
    auto folder = OpenFileTree("Preferences", false, true);
    if (folder == nullptr || ! folder->IsValid())
    {
        Log("Error! No Preferences Folder");
        return;
    }
    if (auto root = ReadPreferenceFile(*folder, "strandel 3.txt"))
    {
        MainPreferences main;
        // Seeded with the values in force, so that whatever the reader leaves untouched is set
        // back unchanged.
        main.inputGain = api.GetInputGain();
        main.gate = api.GetGate();
        ReadMainPreferences(*root, main);
        api.SetInputGain(main.inputGain);
        api.SetGate(main.gate);
        if (main.hasThreading)
            SetSetting("threading", main.threading);
    }
    if (auto root = ReadPreferenceFile(*folder, "directories.txt"))
    {
        // The reader fills the settings map directly, so the lock covers the whole call.
        // GetSetting and SetSetting take the same non-recursive mutex and must not be called
        // inside this block.
        const std::lock_guard<std::mutex> guard(stateLock);
        ReadDirectoryPreferences(*root, settings);
    }
    if (auto root = ReadPreferenceFile(*folder, "style.txt"))
        ReadStylePreferences(*root, api.GetStyleRecord());
    if (auto root = ReadPreferenceFile(*folder, "network.txt"))
        remoteDisplay = ReadNetworkPreferences(*root, productName.toStdString());
}

// Must be called without stateLock, because GetSetting takes it. A failed write ends up as a log
// line and does not stop the caller.
void StrandelInterface::WriteMainPreferences()
{
    const auto text = MainPreferencesText(api.GetInputGain(), api.GetGate(), GetSetting("threading"));
    std::string error;
    WriteTextFile(error, "Preferences/strandel 3.txt", text, true);
    if (! error.empty())
        Log(juce::String::fromUTF8(error.c_str()));
}

void StrandelInterface::Log(const juce::String& text) { log.WriteLine(text); }

bool StrandelInterface::InstallsCrashHandler(int wrapper) noexcept
{
    return wrapper == juce::AudioProcessor::wrapperType_Standalone;
}

// The handler is a plain function without an object, so the instance comes from the crash log
// registration; when none is registered, nothing is logged.
void StrandelInterface::CrashHandler(void*)
{
    if (auto* owner = GetCrashLogInterface())
    {
        owner->Log("Crash:");
        owner->Log(juce::SystemStats::getStackBacktrace());
    }
}

std::string StrandelInterface::GetSetting(const std::string& key)
{
    const std::lock_guard<std::mutex> guard(stateLock);
    // The lookup inserts an empty value for an unknown key, so even this read changes the map and
    // needs the lock. The text is returned as a copy and stays valid after the lock is released.
    return settings[key];
}

void StrandelInterface::SetSetting(const std::string& key, const std::string& value)
{
    const std::lock_guard<std::mutex> guard(stateLock);
    settings[key] = value;
}

void StrandelInterface::SetScanner(std::shared_ptr<PluginScanner> newScanner)
{
    std::shared_ptr<PluginScanner> old;
    {
        const std::lock_guard<std::mutex> guard(stateLock);
        old = std::exchange(scanner, std::move(newScanner));
    }
    // old ends here, outside the lock: its destructor waits for its thread
}

// Hands out a shared copy, so a caller can go on using the scanner while SetScanner replaces it.
// Whoever drops the last copy runs its destructor.
std::shared_ptr<PluginScanner> StrandelInterface::GetScanner() const
{
    const std::lock_guard<std::mutex> guard(stateLock);
    return scanner;
}

// True means no scan is left to wait for. False means the abort was requested but the scan is
// still winding down, so a caller can ask again; the scanner itself stays until
// ReleaseFinishedScanner drops it.
bool StrandelInterface::AbortScan()
{
    const auto running = GetScanner();
    if (running == nullptr)
        return true;
    Log("Abort plugin scanning");
    running->RequestAbort();
    return running->IsFinished();
}

bool StrandelInterface::IsScanningPlugins() const
{
    const auto running = GetScanner();
    return running != nullptr && ! running->IsFinished();
}

// Removes at most one line per call, so a reader repeats it until it returns false, which means no
// scanner or no line waiting.
bool StrandelInterface::GetScanLine(juce::String& line)
{
    const auto running = GetScanner();
    return running != nullptr && running->GetLog().Pop(&line, 1) == 1;
}

bool StrandelInterface::GetFocusParameter(int& host, int& parameter) const
{
    // One lock covers both numbers, so a host is not paired with the parameter of another
    // SetFocusParameter call.
    const std::lock_guard<std::mutex> guard(stateLock);
    host = focusHost;
    parameter = focusParameter;
    return true;
}

void StrandelInterface::SetFocusParameter(int host, int parameter)
{
    const std::lock_guard<std::mutex> guard(stateLock);
    focusHost = host;
    focusParameter = parameter;
}

void StrandelInterface::SetUIWindow(int width, int height, float dpi)
{
    const std::lock_guard<std::mutex> guard(stateLock);
    uiWidth = width;
    uiHeight = height;
    uiDpi = dpi;
}

WindowSize StrandelInterface::GetUIWindow(float& dpi) const
{
    const std::lock_guard<std::mutex> guard(stateLock);
    dpi = uiDpi;
    WindowSize size;
    size.width = uiWidth;
    size.height = uiHeight;
    return size;
}

void StrandelInterface::ServiceRealTimeRequests()
{
    DrainNotices();
    TakeReloadRequest();
    ReleaseFinishedScanner();
}

void StrandelInterface::DrainNotices()
{
    auto& queue = ownedEngine->GetNoticeQueue();
    AudioNotice notice;
    // Bounded: notices pushed while draining wait for the next tick.
    for (int i = 0; i < 1024 && queue.Pop(notice); ++i)
    {
        const auto text = juce::String::fromUTF8(notice.text);
        switch (notice.kind)
        {
            case AudioNotice::Kind::message: api.ShowMessage(text.toStdString()); break;
            case AudioNotice::Kind::logLine:
            case AudioNotice::Kind::forcedLogLine: log.WriteLineNow(text); break;
            case AudioNotice::Kind::coded:
            {
                // The output stage's block-size faults and lost sound or MIDI are the user's to
                // see; the other counters are log lines.
                const auto line = AudioNoticeLine(notice);
                const auto code = AudioNoticeCode(notice.code);
                if (code == AudioNoticeCode::tooHighBufferSize || code == AudioNoticeCode::bufferSizeMismatch)
                    api.ShowMessage(line);
                else
                {
                    log.WriteLineNow(juce::String::fromUTF8(line.c_str()));
                    // These two codes are logged at each occurrence, but their message goes
                    // through the gate, which decides when the user sees it.
                    if (code == AudioNoticeCode::reverbTailLate || code == AudioNoticeCode::midiOutputDropped)
                        repeatedNotices.Offer(notice.code, line);
                }
                break;
            }
        }
    }
    // Asked on each call, even when no notice was popped, so a line the gate held back can still
    // come out later. The time is passed in seconds: 2500 ms becomes 2.5.
    for (const auto& line : repeatedNotices.TakeDue(juce::Time::getMillisecondCounterHiRes() / 1000.0))
        api.ShowMessage(line);
}

void StrandelInterface::TakeReloadRequest()
{
    auto* player = ownedEngine->GetPlayer(0);
    if (player == nullptr)
        return;
    // The local holds the stage while the raw wiring pointer is in use. A different kind of output
    // stage gives null from the cast and has no reload to offer.
    const auto stage = player->GetOutputProcessing();
    auto* wiring = dynamic_cast<HalvardAmpWiring*>(stage.get());
    if (wiring == nullptr || ! wiring->TakeReloadRequest())
        return;
    // The rack is rebuilt as it is; the built-in patch only starts an instance that has none.
    const bool standalone = api.GetHostInfo().hostKind == HostInfo::standalone;
    auto* reload = new ReloadRackCommand(HalvardAmpWiring::ReloadPatchName(standalone));
    // The command is completed and counted before the push, which gives up ownership; it must not
    // be touched afterwards.
    reload->itf = this;
    reload->CountAsPending();
    PushCommand(Queue::B, reload);
}

void StrandelInterface::ReleaseFinishedScanner()
{
    if (const auto running = GetScanner(); running != nullptr && running->IsFinished())
    {
        // Clears the member first, so IsScanningPlugins and GetScanLine no longer see the old scan
        // during the reload. The local copy keeps the scanner alive until this block ends.
        SetScanner(nullptr);
        ReloadPluginMetadata(); // the finished scan's result files
    }
}

void StrandelInterface::SetProcessingEnabled(bool enabled)
{
    // Remembered even without a player, so IsProcessingEnabled reports the last request either
    // way.
    processingEnabled = enabled;
    if (auto* player = ownedEngine->GetPlayer(0))
        player->SetProcessingEnabled(enabled);
}

// Goes further than CloseAllPluginWindows by also asking the live track to stop.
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

