#pragma once
// The sprite server of the remote display: instead of drawing, its own thread "udpserver" runs the
// interface's frames and streams what they produce to a display program on this machine (changed
// textures' command lists, then every page's sprite runs), reading the pointer back from it.
// Frames start once a viewport is set and pause for 0.1 s after every resize.

#include "render/RemoteDisplayLink.h"
#include "render/RemotePointerEdges.h"
#include "render/SpriteServer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class ModuleAPI;
class RenderComponent;

class UDPServer : public SpriteServer, private juce::Thread
{
public:
    static constexpr int passSleepMs = 5;
    static constexpr int stopWaitMs = 1000;
    static constexpr double resizePauseSeconds = 0.1;

    // The last argument is kept and not used.
    UDPServer (ModuleAPI& hostApi, RenderComponent& renderLoop, juce::Component* root, int unused);
    ~UDPServer() override;

    void Detach() override;
    void SetViewport (int width, int height, int clientWidth, int clientHeight) override;
    float GetScale() override { return 2.0f; }
    float GetRowCount() override { return rowCount.load(); }
    bool GetLayerFlag (int) override { return false; }
    // No frame is ever drawn here.
    bool HasRendered() override { return false; }
    // The pass rate as the frame rate and the sprite runs of the last frame as the draw calls.
    bool GetStats (int& renderRate, int& frameRate, int& drawCalls) override;
    bool ScreenshotRequest() override { return false; }

    float GetDotsPerInch() const { return dotsPerInch.load(); }
    int GetPassCount() const { return passCount.load(); }

private:
    void run() override;
    void Pass();
    void Frame (int width, int height);

    std::atomic<float> rowCount { 2.0f };
    int lastWidth = 0, lastHeight = 0;
    juce::Component* root;
    std::unique_ptr<RemoteDisplayLink> link;
    RemotePointerEdges pointerEdges;
    std::atomic<int> viewportWidth { 0 }, viewportHeight { 0 };
    juce::int64 lastPassTime = 0;
    RenderComponent& loop;
    ModuleAPI& host;
    std::atomic<float> dotsPerInch { 80.0f };
    std::atomic<juce::int64> resizeTime { 0 };
    std::atomic<double> passRate { 0.0 };
    const int unusedArgument;
    std::atomic<int> passCount { 0 };
    std::atomic<int> runsSent { 0 };
};
