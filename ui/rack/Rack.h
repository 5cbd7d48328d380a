#pragma once
// The editor's base page. Each frame it runs the action its keys queued, paints the dark
// background, watches the audio path and shows or drops the audio-health page, turns the host
// interface's pending message into a page (or into smaller module panels when the graphics memory
// ran out), runs the child page that draws the rack itself and takes over its sprites, and handles
// the rack's keys. A child that asks to close is built anew next frame. Closing the rack is
// harmless: the next frame builds a new one.

#include "ui/View.h"
#include "ui/rack/FramePositionHistory.h"

#include <functional>
#include <memory>
#include <string>

class MainComponent;
class Texture;

class Rack : public View
{
public:
    static constexpr const char* gpuMemoryNote = "Not Enough GPU memory allocated";

    Rack (ModuleAPI& hostApi, MainComponent& component, std::string productName, bool standalone);
    ~Rack() override;

    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;
    // One key press; true when the rack used it.
    bool Key (KeyEvent key);

    View* GetChild() const { return child.get(); }
    bool IsStandalone() const { return standalone; }

private:
    struct Releaser
    {
        void operator() (View* page) const { page->Release(); }
    };

    // Opens or drops the audio-health page; true when it leaves nothing else to do this frame.
    bool WatchAudio();
    void TakeMessage();
    View* MakeChild();
    // The child page asked to close (its rack is outdated after a load).
    void DropOutdatedChild();
    bool WarningShown() const;

    MainComponent& pages;
    const bool standalone;
    std::unique_ptr<View, Releaser> child;
    std::function<void()> pendingAction;
    FramePositionHistory history;
    Texture* background = nullptr;
};
