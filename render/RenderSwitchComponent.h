#pragma once
// The one component that fills the editor in both deliverables. It owns the interface's render
// loop (the page stack) and the sprite server that draws it (OpenGL, or the remote display when
// the preferences name one), installs the program's look-and-feel, turns window mouse and key
// events into the loop's pointer state and key queue, runs the global shortcuts, takes dropped
// patch and module files, and offers the introduction patch the first time an editor is shown.
// It draws nothing itself: the area stays black until the server draws over it.

#include "render/IntroductionPatch.h"
#include "render/SpriteServer.h"
#include "render/UIFontBundle.h"
#include "ui/EditorRootLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainComponent;
class STLookAndFeel;
class StrandelInterface;

class RenderSwitchComponent : public juce::Component,
                              public juce::Timer,
                              public juce::FileDragAndDropTarget,
                              public EditorRootLink
{
public:
    static constexpr int timerIntervalMs = 1000;

    explicit RenderSwitchComponent (StrandelInterface& itf);
    ~RenderSwitchComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void timerCallback() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool KeyShortcut (const KeyEvent& key) override;
    SpriteServer* GetSpriteServer() override { return server.get(); }
    MainComponent& GetRenderLoop() { return *renderLoop; }

private:
    bool firstTick = true;
    std::unique_ptr<MainComponent> renderLoop;
    std::shared_ptr<STLookAndFeel> lookAndFeel;
    std::unique_ptr<SpriteServer> server;
    StrandelInterface& itf;
    IntroductionOffer introduction { itf };
    UIFontBundle fonts;
};
