#pragma once
// The picture of a player's video file in a window of its own on the desktop: titled with the
// file name, 16:9, first centred at 500 x 333, silent (the player plays the audio). Closing it
// detaches it from its player, which opens no other, and deletes it.

#include "modules/effects/MediaModule.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MediaModule::VideoWindow : public juce::DocumentWindow
{
public:
    static constexpr int kWidth = 500, kHeight = 333;

    VideoWindow(Player& owner, const juce::File& file, std::unique_ptr<VideoSurface> surface);
    ~VideoWindow() override;

    void closeButtonPressed() override;
    VideoSurface& Surface() { return *surface; }
    // The player is going: the window no longer refers to it.
    void Detach() { player = nullptr; }

private:
    Player* player;
    VideoSurface* surface; // the window's content
};
