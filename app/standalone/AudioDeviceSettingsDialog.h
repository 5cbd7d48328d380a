#pragma once
// The "Audio Device Settings" dialog of the standalone program: JUCE's device selector without the
// MIDI choices, channels listed one by one, the advanced options shown at once, and the input-mute
// switch when the processor both hears and plays.

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace standalone
{
inline const char* const kAudioSettingsTitle = "Audio Device Settings";

// The dialog's content, as the dialog shows it (also what the window test looks for).
class AudioDeviceSettings : public juce::Component
{
public:
    explicit AudioDeviceSettings(juce::StandalonePluginHolder& holder);
    // The dialog closed: the keys go to the editor again, without a click on the rack first.
    ~AudioDeviceSettings() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged(juce::Component* child) override;

    juce::AudioDeviceSelectorComponent& GetSelector() { return selector; }

private:
    void SetToRecommendedSize();
    int MuteRowHeight() const;

    juce::StandalonePluginHolder& owner;
    juce::AudioDeviceSelectorComponent selector;
    juce::Label muteLabel { "Feedback Loop:", "Feedback Loop:" };
    juce::ToggleButton muteButton { "Mute audio input" };
    bool resizing = false;
};

// Opens the dialog without waiting for it.
void ShowAudioDeviceSettings(juce::StandalonePluginHolder& holder);
} // namespace standalone
