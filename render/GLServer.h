#pragma once
// The sprite server that draws the interface on OpenGL 3.3 through JUCE's context. Every frame,
// on JUCE's OpenGL thread, it runs the render loop's pages, places and batches their sprites,
// rasterises the changed atlas pages, and draws the batches with the lit, bitmap and line
// programs. The message thread constructs it, attaches it, reports viewport changes and runs its
// timer; nothing OpenGL-related runs there.

#include "render/BitmapProgram.h"
#include "render/FrameRates.h"
#include "render/FrameSteps.h"
#include "render/LineProgram.h"
#include "render/SpriteBatcher.h"
#include "render/SpriteProgram.h"
#include "render/SpriteServer.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <vector>

class ModuleAPI;
class RenderComponent;

class GLServer : public SpriteServer,
                 public juce::OpenGLRenderer,
                 public juce::Timer,
                 private FrameViewSink
{
public:
    // Repaints continuously with a target rate of 0, else on a timer at that rate.
    GLServer (ModuleAPI* hostApi, RenderComponent* renderLoop, juce::Component* attachTarget, int targetFrameRate);
    ~GLServer() override;

    void Attach (juce::Component* component) override;
    void Detach() override;
    void SetViewport (int width, int height, int clientWidth, int clientHeight) override;
    float GetScale() override { return scale.load(); }
    float GetRowCount() override { return rowFactor; }
    bool GetLayerFlag (int layer) override { return batcher.GetLayerFlag (layer); }
    bool HasRendered() override { return rendered > 0; }
    bool GetStats (int& renderRate, int& frameRate, int& drawCalls) override;
    bool ScreenshotRequest() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void timerCallback() override;

    // The programs, so that a test can change their shader texts before the context is made.
    LineProgram& Lines() { return lines; }
    SpriteProgram& Sprites() { return sprites; }
    BitmapProgram& Bitmaps() { return bitmaps; }

protected:
    // Rasterises every stacked page's pending lists into its page texture.
    virtual void RasterisePages();

private:
    void TakeView (int layer, View& view, const std::vector<Sprite>& sprites, std::set<Texture*>& textures,
                   bool changed) override;
    void FillVertexBuffers (int width, int height, std::vector<SpriteDrawCall>& calls);
    void DrawCalls (const std::vector<SpriteDrawCall>& calls, int width, int height);
    void TakeScreenshot (int width, int height);
    void DisplayChange();

    juce::OpenGLContext context;
    float rowFactor = 2.0f;
    int32_t lastWidth = 0;
    int32_t lastHeight = 0;
    std::atomic<bool> screenshotRequested { false };
    juce::Component* attachTarget;
    SpriteBatcher batcher;  // the two atlas pages and this frame's batches
    LineProgram lines;
    SpriteProgram sprites;
    BitmapProgram bitmaps;
    std::atomic<int32_t> viewportWidth { 0 };
    std::atomic<int32_t> viewportHeight { 0 };
    std::atomic<int32_t> clientWidth { 0 };
    std::atomic<int32_t> clientHeight { 0 };
    std::atomic<bool> displayChanged { false };
    juce::int64 previousFrameStart = 0;
    RenderComponent& loop;
    int32_t targetFrameRate;
    std::atomic<float> scale { 1.0f };
    ModuleAPI& host;
    std::atomic<float> dotsPerInch { 80.0f };
    std::atomic<juce::int64> lastViewportChange { 0 };
    FrameRates rates;
    int32_t rendered = 0;
    int32_t drawCalls = 0;
    // After the context was made (again) the page textures are new: every page is placed and
    // rasterised anew in the next frame.
    bool repaintPages = false;
};
