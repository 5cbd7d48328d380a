#include "modules/effects/MediaVideoWindow.h"

#include "modules/effects/MediaModulePlayer.h"
#include "platform/VideoSurface.h"

MediaModule::VideoWindow::VideoWindow(Player& owner, const juce::File& file, std::unique_ptr<VideoSurface> content)
    : juce::DocumentWindow(file.getFileName(), juce::Colours::black, juce::DocumentWindow::allButtons, true),
      player(&owner), surface(content.get())
{
    setUsingNativeTitleBar(true);
    setResizable(true, false);
    // The result of loading is not checked: a file without a picture gives a black window.
    surface->load(file);
    surface->setAudioVolume(0.0f);
    setContentOwned(content.release(), false);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio(16.0 / 9.0);
    centreWithSize(kWidth, kHeight);
    setVisible(true);
}

MediaModule::VideoWindow::~VideoWindow() = default;

void MediaModule::VideoWindow::closeButtonPressed()
{
    setVisible(false);
    if (Player* owner = std::exchange(player, nullptr))
        owner->DetachVideo();
    // Deleted after the click that closed it has been handled.
    juce::MessageManager::callAsync([window = juce::Component::SafePointer<juce::Component>(this)] {
        delete window.getComponent();
    });
}
