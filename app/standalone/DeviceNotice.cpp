#include "app/standalone/DeviceNotice.h"

#include "app/St2AudioProcessor.h"
#include "app/standalone/AudioDeviceSettingsDialog.h"

#include <functional>

namespace standalone
{
namespace
{
template <typename Type>
Type* FindChild(juce::Component* parent, const std::function<bool(Type&)>& matches)
{
    if (parent == nullptr)
        return nullptr;
    for (auto* child : parent->getChildren())
    {
        if (auto* typed = dynamic_cast<Type*>(child); typed != nullptr && matches(*typed))
            return typed;
        if (auto* found = FindChild<Type>(child, matches))
            return found;
    }
    return nullptr;
}

// The reason JUCE gives for the default device: the holder's own opening again, with its
// channel counts and stored setup, so that nothing but the answer changes.
juce::String OpenError(juce::StandalonePluginHolder& holder)
{
    std::unique_ptr<juce::XmlElement> stored;
    if (auto* settings = holder.settings.get())
        stored = settings->getXmlValue("audioSetup");
    return holder.deviceManager.initialise(holder.getNumInputChannels(), holder.getNumOutputChannels(),
                                           stored.get(), true);
}
} // namespace

DeviceNotice::DeviceNotice(juce::StandaloneFilterWindow& w) : window(w)
{
    // A click on it leaves the keys with the editor. When the window is focused again after the
    // dialog, JUCE hands them to the component that held them as the focus left; were that this
    // button, the editor would take no key until clicked.
    settingsButton.setWantsKeyboardFocus(false);
    settingsButton.setMouseClickGrabsKeyboardFocus(false);
    settingsButton.onClick = [this] {
        if (auto* holder = window.getPluginHolder())
            ShowAudioDeviceSettings(*holder);
    };
    auto* holder = window.getPluginHolder();
    if (holder == nullptr)
        return;
    if (holder->deviceManager.getCurrentAudioDevice() == nullptr)
    {
        const auto reason = OpenError(*holder);
        if (holder->deviceManager.getCurrentAudioDevice() == nullptr)
        {
            message = Message(reason);
            Log(message);
            if (auto* processor = dynamic_cast<St2AudioProcessor*>(holder->processor.get()))
                processor->GetInterface().GetModuleAPI().ShowMessage(message.toStdString());
        }
    }
    holder->deviceManager.addChangeListener(this);
    Update();
}

DeviceNotice::~DeviceNotice()
{
    if (auto* holder = window.getPluginHolder())
        holder->deviceManager.removeChangeListener(this);
    if (auto* button = hiddenButton.getComponent())
        button->removeComponentListener(this);
}

juce::String DeviceNotice::Message(const juce::String& reason)
{
    return "No audio device: " + (reason.isNotEmpty() ? reason : juce::String("none found"))
           + ". Choose one under Audio Device Settings.";
}

void DeviceNotice::Log(const juce::String& line)
{
    if (auto* holder = window.getPluginHolder())
        if (auto* processor = dynamic_cast<St2AudioProcessor*>(holder->processor.get()))
            processor->GetInterface().Log(line);
}

void DeviceNotice::Update()
{
    auto* holder = window.getPluginHolder();
    if (holder == nullptr)
        return;
    auto* device = holder->deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
    {
        if (message.isEmpty())
            message = Message({});
        Show();
        return;
    }
    Hide();
    const auto name = device->getName() + " (" + device->getTypeName() + ")";
    if (name != loggedDevice)
        Log("Audio device: " + name);
    loggedDevice = name;
}

juce::Label* DeviceNotice::StripText() const
{
    return FindChild<juce::Label>(window.getContentComponent(),
                                  [](juce::Label& l) { return l.getName() == "notification"; });
}

juce::Button* DeviceNotice::StripButton() const
{
    auto* text = StripText();
    auto* strip = text != nullptr ? text->getParentComponent() : nullptr;
    return FindChild<juce::Button>(strip, [this](juce::Button& b) { return &b != &settingsButton; });
}

void DeviceNotice::Show()
{
    auto* holder = window.getPluginHolder();
    if (!shown)
    {
        // JUCE shows its strip while the input is muted; with no device there is no input.
        muteBeforeShowing = bool(holder->getMuteInputValue().getValue());
        holder->getMuteInputValue().setValue(true);
        shown = true;
    }
    if (auto* text = StripText(); text != nullptr && text->getText() != message)
    {
        stripText = text->getText();
        text->setText(message, juce::dontSendNotification);
    }
    auto* button = StripButton();
    if (button == nullptr || button == hiddenButton.getComponent())
        return;
    // The strip's own button opens JUCE's dialog: ours stands in its place.
    button->setVisible(false);
    button->addComponentListener(this);
    hiddenButton = button;
    button->getParentComponent()->addAndMakeVisible(settingsButton);
    settingsButton.setBounds(button->getBounds());
}

void DeviceNotice::Hide()
{
    if (!shown)
        return;
    shown = false;
    if (auto* button = hiddenButton.getComponent())
    {
        button->removeComponentListener(this);
        button->setVisible(true);
    }
    hiddenButton = nullptr;
    if (auto* parent = settingsButton.getParentComponent())
        parent->removeChildComponent(&settingsButton);
    if (auto* text = StripText())
        text->setText(stripText, juce::dontSendNotification);
    window.getPluginHolder()->getMuteInputValue().setValue(muteBeforeShowing);
}

void DeviceNotice::componentMovedOrResized(juce::Component& component, bool, bool)
{
    if (&component == hiddenButton.getComponent())
        settingsButton.setBounds(component.getBounds());
}
} // namespace standalone
