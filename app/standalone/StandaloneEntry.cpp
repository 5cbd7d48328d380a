// The standalone program: JUCE's standalone window and plug-in holder with our settings file, title,
// native title bar and command line. Compiled into the standalone target only.
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "app/standalone/StandaloneSettings.h"
#include "app/standalone/StandaloneWindow.h"
#include "platform/WindowProtocols.h"
#include "scanner/CommandLine.h"
#include "ui/MainComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
const juce::String kApplicationName = "Strandel 3";
const juce::String kVersion = "3.0.50";

// Searches the desktop's top-level components and returns the first match, or null before the
// window is made and after it has gone.
juce::StandaloneFilterWindow* FindStandaloneWindow()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*>(juce::Desktop::getInstance().getComponent(i)))
            return window;
    return nullptr;
}

// Looks the manager up anew on each call, so a caller gets null rather than a stale pointer once
// the window is destroyed.
juce::AudioDeviceManager* FindDeviceManager()
{
    auto* window = FindStandaloneWindow();
    auto* holder = window != nullptr ? window->getPluginHolder() : nullptr;
    return holder != nullptr ? &holder->deviceManager : nullptr;
}

// Runs the program from start to exit: initialise() either answers the command line and quits, or
// installs the hooks and opens the window. A quit request stores the processor state while the
// window still exists, and shutdown() then destroys the window before writing the settings.
class StrandelStandaloneApp : public juce::JUCEApplication
{
public:
    StrandelStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = kApplicationName;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = juce::String(GetUserDataFolder());
        properties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return kApplicationName; }
    const juce::String getApplicationVersion() override { return kVersion; }
    bool moreThanOneInstanceAllowed() override { return true; }
    // JUCE has nothing to report here, since several instances may run side by side.
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String& commandLine) override
    {
        if (commandLine.isNotEmpty())
        {
            const auto arguments = getCommandLineParameterArray();
            StandardOutput out;
            int exitCode = 0;
            if (HandleCommandLine(arguments, out, exitCode))
            {
                // The command line was handled, so the program ends with this code and no window
                // is made. shutdown() still runs, with mainWindow null.
                setApplicationReturnValue(exitCode);
                quit();
                return;
            }
        }
        // Both hooks are installed before createWindow(), because the window's constructor already
        // builds the processor and its editor.
        StrandelInterface::RegisterStandaloneDeviceManager(FindDeviceManager);
        MainComponent::SetAudioSettingsOpener([] {
            if (auto* window = FindStandaloneWindow())
                if (auto* holder = window->getPluginHolder())
                    holder->showAudioSettingsDialog();
        });
        mainWindow.reset(createWindow());
        mainWindow->setVisible(true);
    }

    void shutdown() override
    {
        // The window goes first: while closing, JUCE's window and holder still write their
        // position, device setup and mute switch into these settings. Removing the mute key or
        // saving any earlier would let that key return or lose the rest.
        mainWindow = nullptr;
        if (auto* settings = properties.getUserSettings())
            settings->removeValue(standalone::StandaloneWindow::kMuteKey);
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();
        // Cancelled modal components need the message loop to finish closing, so the request is
        // repeated 100 ms later until none is left. The callback looks the application up again,
        // as it may have gone by then.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay(100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    // Standard output for the command line, flushed line by line.
    struct StandardOutput : juce::OutputStream
    {
        void flush() override { std::cout.flush(); }
        bool setPosition(juce::int64) override { return false; }
        // Standard output cannot be repositioned, so the position is simply the running count of
        // bytes passed to write().
        juce::int64 getPosition() override { return written; }
        bool write(const void* data, size_t size) override
        {
            std::cout.write(static_cast<const char*>(data), std::streamsize(size));
            written += juce::int64(size);
            return bool(std::cout);
        }
        juce::int64 written = 0;
    };

    juce::StandaloneFilterWindow* createWindow()
    {
        const auto title = kApplicationName.toUpperCase() + "  by Velmora (" + kVersion + ").    BETA Testing version.";
        auto* settings = properties.getUserSettings();
        // JUCE's "common" settings file is this same file here (the folder is an absolute path):
        // as a fallback it would hand back every value dropped or cleared below.
        settings->setFallbackPropertySet(nullptr);
        // Has to precede the window's constructor, which reads the stored position.
        DropUnreadableSettings(*settings);
        auto* window = new standalone::StandaloneWindow(title, settings);
        // A state is restored once; only an orderly quit stores one for the next start.
        settings->setValue("filterState", juce::String());
        settings->removeValue(standalone::StandaloneWindow::kMuteKey);
        // Written at once: after a crash the next start finds the emptied state on disk, not the
        // one just restored.
        settings->saveIfNeeded();
        return window;
    }

    // Made before the first window, kept until the last one has gone.
    strandel::platform::WindowProtocolNames protocolNames;
    // Declared before mainWindow and so destroyed after it, since the window uses these settings
    // without owning them.
    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StrandelStandaloneApp();
}
