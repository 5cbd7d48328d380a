#pragma once
// The standalone program's main window: JUCE's standalone window and plug-in holder, with the
// operating system's title bar, the input mute off at every start, the processor preset to
// 44100 Hz and 256 samples, the program's own audio settings dialog in the Options menu and the
// notice shown while no audio device is open.

#include "app/standalone/DeviceNotice.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace standalone
{
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    // The holder's key for the input-mute switch, which the program never keeps.
    static constexpr const char* kMuteKey = "shouldMuteInput";

    StandaloneWindow(const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    // The window itself was given the keys (focused again with no component of its own that
    // held them, say after a dialog closed): they go on to the editor.
    void focusGained(FocusChangeType cause) override;

private:
    // The Options menu (JUCE's items, with the program's dialog).
    void buttonClicked(juce::Button*) override;
    void MenuItemChosen(int item);
    void PresetProcessor();
    // The stored position limited to its display, else centred on the primary display.
    void Place(juce::PropertySet* settings);

    std::unique_ptr<DeviceNotice> notice;
};
} // namespace standalone
