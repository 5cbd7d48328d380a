#pragma once
// Without an audio device the program keeps working and says so: "No audio device: " + JUCE's
// reason + how to choose one, in the log, as a pending user message and in JUCE's notification
// strip above the editor, whose settings button then opens the program's own dialog. The strip
// goes once a device is open. With a device the log names it.

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace standalone
{
class DeviceNotice : private juce::ChangeListener, private juce::ComponentListener
{
public:
    explicit DeviceNotice(juce::StandaloneFilterWindow& window);
    ~DeviceNotice() override;

    // Looks at the device again (also after the window has rebuilt its content).
    void Update();

    static juce::String Message(const juce::String& reason);

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { Update(); }
    void componentMovedOrResized(juce::Component& component, bool, bool) override;
    void Log(const juce::String& line);
    void Show();
    void Hide();
    // JUCE's strip: its text and its settings button, found in the window's content.
    juce::Label* StripText() const;
    juce::Button* StripButton() const;

    juce::StandaloneFilterWindow& window;
    juce::String message;
    juce::String loggedDevice;
    juce::String stripText; // JUCE's own text, back when the strip goes
    bool shown = false;
    bool muteBeforeShowing = false;
    juce::TextButton settingsButton { "Settings..." };
    juce::Component::SafePointer<juce::Button> hiddenButton;
};
} // namespace standalone
