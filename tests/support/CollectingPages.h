/*
 * Answers the host's overrides with fixed values and runs no view, so requests for pages are left
 * to what the class inherits from RenderComponent.
 */
#pragma once
// A page host for panel tests that only collects the pages a panel asks for (GetPendingOpenCount).
#include "render/RenderComponent.h"

#include <vector>

class CollectingPages : public RenderComponent
{
public:
    using RenderComponent::RenderComponent;
    float GetScale() override { return 1.0f; }
    bool GetLayerFlag(int) override { return false; }
    bool HasRendered() override { return false; }
    bool GetStats(int&, int&, int&) override { return false; }
    void OpenAudioSettings() override {}
    bool ScreenshotRequest() override { return false; }
    bool KeyPressed(const KeyEvent&) override { return false; }
    bool ForgetKey(const KeyEvent&) override { return false; }
    MouseState GetPointerState() override { return {}; }
    // Returns a reference, so the empty list has to be a member: a local one would dangle once the
    // call ends.
    const std::vector<Sprite>& RunView(const Sprite&, View*, std::vector<KeyEvent>&) override { return none; }
    View* OpenViewOfKind(int, int) override { return nullptr; }
    View* OpenFileSelector(const char*) override { return nullptr; }

private:
    // Nothing here adds to it, so RunView hands out no sprites.
    std::vector<Sprite> none;
};
