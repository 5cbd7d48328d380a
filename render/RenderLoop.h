#pragma once
// The frame source that a sprite server drives once per frame: the stack of open pages, the
// pointer state they read and the key presses that reach them. The order of the operations is
// kept (the view lookup stands twice, in two consecutive places).

#include "render/Canvas2Style.h"
#include "render/KeyEvent.h"
#include "render/MouseState.h"
#include "render/Sprite.h"

#include <cstddef>
#include <vector>

namespace juce
{
    class MouseEvent;
}
class View;

class RenderLoop
{
public:
    virtual ~RenderLoop() = default;
    virtual float GetScale() = 0;
    virtual bool GetLayerFlag (int layer) = 0;
    virtual size_t GetViewCount() const = 0;
    virtual size_t GetPendingOpenCount() const = 0;
    virtual size_t GetPendingCloseCount() const = 0;
    virtual View* GetView (int index) const = 0;
    virtual View* ViewAt (int index) const = 0;
    virtual bool HasRendered() = 0;
    virtual bool GetStats (int& renderRate, int& frameRate, int& drawCalls) = 0;
    virtual void OpenAudioSettings() = 0;
    virtual bool ScreenshotRequest() = 0;
    virtual bool KeyPressed (const KeyEvent& key) = 0;
    virtual bool ForgetKey (const KeyEvent& key) = 0;
    virtual int GetFrameCount() const = 0;
    virtual void OpenView (View* view) = 0;
    virtual void CloseView (View* view) = 0;
    virtual void CloseAllViews() = 0;
    virtual MouseState GetPointerState() = 0;
    virtual bool AcceptsMouseEvent (const juce::MouseEvent& event) = 0;
    virtual void BeginFrame (int width, int height, bool rollPointer, bool sizeChanged) = 0;
    virtual const std::vector<Sprite>& RunView (const Sprite& root, View* view, std::vector<KeyEvent>& keys) = 0;
    virtual View* OpenViewOfKind (int kind, int value) = 0;
    virtual View* OpenFileSelector (const char* path) = 0;
    virtual const Canvas2::Style& GetStyle() = 0;
    virtual void SetStyle (const Canvas2::Style& style) = 0;
};
