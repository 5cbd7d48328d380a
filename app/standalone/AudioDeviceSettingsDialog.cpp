/*
 * Builds the content of the audio device dialog and launches it. Size travels both ways: resized()
 * lays out the mute row and the selector from the dialog's bounds, while a selector that changes
 * its own height comes back through childBoundsChanged() and refits the dialog. The resizing flag
 * keeps those two paths from feeding each other. Closing the dialog destroys the content, whose
 * destructor posts the return of keyboard focus to the editor.
 */
#include "app/standalone/AudioDeviceSettingsDialog.h"

namespace standalone
{
namespace
{
// Gives the selector its channel limit from the main bus's default layout, so a stereo bus yields
// 2. A missing processor or bus yields 0.
int MainBusChannels(juce::AudioProcessor* processor, bool input)
{
    auto* bus = processor != nullptr ? processor->getBus(input, 0) : nullptr;
    return bus != nullptr ? juce::jmax(0, bus->getDefaultLayout().size()) : 0;
}
} // namespace

AudioDeviceSettings::AudioDeviceSettings(juce::StandalonePluginHolder& holder)
    : owner(holder),
      selector(holder.deviceManager, 0, MainBusChannels(holder.processor.get(), true), 0,
               MainBusChannels(holder.processor.get(), false), false, false, false, false)
{
    setOpaque(true);
    muteButton.setClickingTogglesState(true);
    // Both sides share one Value, so a click changes the holder's mute directly and no listener is
    // needed.
    muteButton.getToggleStateValue().referTo(owner.getMuteInputValue());
    addAndMakeVisible(selector);
    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        addAndMakeVisible(muteButton);
        addAndMakeVisible(muteLabel);
        muteLabel.attachToComponent(&muteButton, true);
    }
    setSize(500, 550);
    // The fixed size above first gives the selector a width to lay itself out in; only then is its
    // height worth reading.
    SetToRecommendedSize();
}

AudioDeviceSettings::~AudioDeviceSettings()
{
    auto* processor = owner.processor.get();
    juce::Component::SafePointer<juce::Component> editor(processor != nullptr ? processor->getActiveEditor() : nullptr);
    // After the dialog's window is gone, which still holds the focus while its content goes.
    juce::MessageManager::callAsync([editor] {
        if (editor == nullptr || !editor->isShowing())
            return;
        if (auto* window = editor->getTopLevelComponent())
            window->toFront(true);
        editor->grabKeyboardFocus();
    });
}

void AudioDeviceSettings::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

int AudioDeviceSettings::MuteRowHeight() const
{
    if (!owner.getProcessorHasPotentialFeedbackLoop())
        return 0;
    const int item = selector.getItemHeight();
    // Must equal what resized() takes off the top: with an item height of 24, 24 + 12 = 36.
    return item + (item >> 1);
}

void AudioDeviceSettings::resized()
{
    const juce::ScopedValueSetter<bool> scope(resizing, true);
    auto r = getLocalBounds();
    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        const int item = selector.getItemHeight();
        const auto row = r.removeFromTop(item);
        muteButton.setBounds(row.proportionOfWidth(0.35f), item >> 1, row.proportionOfWidth(0.60f), item);
        r.removeFromTop(item >> 1);
    }
    selector.setBounds(r);
}

void AudioDeviceSettings::childBoundsChanged(juce::Component* child)
{
    if (!resizing && child == &selector)
        SetToRecommendedSize();
}

void AudioDeviceSettings::SetToRecommendedSize()
{
    setSize(getWidth(), selector.getHeight() + MuteRowHeight());
}

void ShowAudioDeviceSettings(juce::StandalonePluginHolder& holder)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned(new AudioDeviceSettings(holder));
    options.dialogTitle = kAudioSettingsTitle;
    options.dialogBackgroundColour =
        options.content->getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}
} // namespace standalone
