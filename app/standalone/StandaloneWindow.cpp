/*
 * Adapts JUCE's standalone window once the base constructor has built the holder, processor and
 * editor. The constructor changes the title bar, refits and places the window, clears the input
 * mute, presets the processor and creates the device notice last. Later, the options button opens
 * a menu whose asynchronous answer arrives in MenuItemChosen(). A reset there replaces processor
 * and editor, so the preset and the notice are applied again.
 */
#include "app/standalone/StandaloneWindow.h"

#include "app/standalone/AudioDeviceSettingsDialog.h"

namespace standalone
{
StandaloneWindow::StandaloneWindow(const juce::String& title, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow(
        title, juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
        settings, false, {}, nullptr, {}, false)
{
    // JUCE sized and placed the window for its own title bar and borders: with the system's title
    // bar the window is fitted to the editor again and placed as JUCE places it.
    const auto content = getContentComponent() != nullptr ? getContentComponent()->getBounds()
                                                          : juce::Rectangle<int>();
    setUsingNativeTitleBar(true);
    setTitleBarButtonsRequired(juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton
                                   | juce::DocumentWindow::closeButton,
                               false);
    // Uses the editor size taken before the title bar changed; with no content there is nothing to
    // fit.
    if (!content.isEmpty())
        setContentComponentSize(content.getWidth(), content.getHeight());
    Place(settings);
    if (auto* holder = getPluginHolder())
        holder->getMuteInputValue().setValue(false);
    PresetProcessor();
    // Comes after the mute is cleared: without a device the notice remembers the current mute
    // value, switches it on, and restores the remembered value later.
    notice = std::make_unique<DeviceNotice>(*this);
}

StandaloneWindow::~StandaloneWindow()
{
    // The notice's destructor still needs the holder to stop listening to the device manager, and
    // the holder goes with the base class.
    notice = nullptr;
}

void StandaloneWindow::focusGained(FocusChangeType)
{
    auto* holder = getPluginHolder();
    auto* editor = holder != nullptr && holder->processor != nullptr ? holder->processor->getActiveEditor() : nullptr;
    if (editor != nullptr && editor->isShowing())
        editor->grabKeyboardFocus();
}

void StandaloneWindow::Place(juce::PropertySet* settings)
{
    // Stands for "nothing stored"; if either coordinate equals it, the window is centred.
    constexpr int unset = -100;
    const int x = settings != nullptr ? settings->getIntValue("windowX", unset) : unset;
    const int y = settings != nullptr ? settings->getIntValue("windowY", unset) : unset;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    auto bounds = getBounds();
    if (x != unset && y != unset)
    {
        if (const auto* display = displays.getDisplayForRect(bounds.withPosition(x, y)))
        {
            const auto area = display->userArea;
            // Keeps the whole window inside the display's user area. On an area from 0 to 1920, a
            // window 1200 wide may start at 720 at most, so a stored 1500 becomes 720. For one
            // 2000 wide the upper limit would be -80; jmax raises it to 0, keeping the range valid
            // and the left edge visible.
            bounds.setPosition(juce::jlimit(area.getX(), juce::jmax(area.getX(), area.getRight() - bounds.getWidth()), x),
                               juce::jlimit(area.getY(), juce::jmax(area.getY(), area.getBottom() - bounds.getHeight()), y));
        }
    }
    else if (const auto* primary = displays.getPrimaryDisplay())
        bounds.setCentre(primary->userArea.getCentre());
    setBoundsConstrained(bounds);
}

void StandaloneWindow::PresetProcessor()
{
    // JUCE's holder presets 512 samples; the program's frames are made from 256.
    if (auto* holder = getPluginHolder(); holder != nullptr && holder->processor != nullptr)
        holder->processor->setRateAndBufferSizeDetails(44100.0, 256);
}

void StandaloneWindow::buttonClicked(juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem(1, juce::String(kAudioSettingsTitle) + "...");
    menu.addSeparator();
    menu.addItem(2, TRANS("Save current state..."));
    menu.addItem(3, TRANS("Load a saved state..."));
    menu.addSeparator();
    menu.addItem(4, TRANS("Reset to default state"));
    // forComponent() passes null if the window was deleted while the menu was open.
    menu.showMenuAsync(juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent(
                                                       +[](int item, StandaloneWindow* window) {
                                                           if (window != nullptr)
                                                               window->MenuItemChosen(item);
                                                       },
                                                       this));
}

void StandaloneWindow::MenuItemChosen(int item)
{
    auto* holder = getPluginHolder();
    if (holder == nullptr)
        return;
    switch (item)
    {
    case 1: ShowAudioDeviceSettings(*holder); break;
    case 2: holder->askUserToSaveState(); break;
    case 3: holder->askUserToLoadState(); break;
    case 4:
        resetToDefaultState();
        PresetProcessor();
        notice->Update(); // the strip is new with the new editor
        break;
    // Dismissing the menu without a choice gives 0 and ends here.
    default: break;
    }
}
} // namespace standalone
