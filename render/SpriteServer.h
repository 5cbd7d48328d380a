#pragma once
// The renderer of one interface frame: drawn on OpenGL or streamed to a remote display. The order
// of the operations is kept.

namespace juce
{
    class Component;
}

class SpriteServer
{
public:
    virtual ~SpriteServer() = default;
    virtual void Attach (juce::Component*) {}
    virtual void Detach() = 0;
    virtual void SetViewport (int width, int height, int clientWidth, int clientHeight) = 0;
    virtual float GetScale() = 0;            // window units to frame pixels
    virtual float GetRowCount() = 0;
    virtual bool GetLayerFlag (int layer) = 0;
    virtual bool HasRendered() = 0;
    virtual bool GetStats (int& renderRate, int& frameRate, int& drawCalls) = 0;
    virtual bool ScreenshotRequest() = 0;
};
