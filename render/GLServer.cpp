/*
 * Draws the editor with OpenGL: a frame runs the pages, batches their sprites, rasterises textures
 * into the atlas pages, fills the vertex buffers and issues the draw calls. RunFrameViews calls
 * back into TakeView, and the batches and pending lists made there feed RasterisePages and
 * FillVertexBuffers. Drawing runs on the OpenGL thread and the timer on the message thread, so
 * flags such as displayChanged and screenshotRequested carry requests across and are taken with an
 * exchange. After a new context, repaintPages makes the next drawn frame treat its pages as
 * changed.
 */
#include "render/GLServer.h"

#include "app/StrandelInterface.h"
#include "modules/framework/GlobalFPS.h"
#include "modules/framework/ModuleAPI.h"
#include "render/AtlasRasteriser.h"
#include "render/DrawUniforms.h"
#include "render/FrameSize.h"
#include "render/GLPageUpload.h"
#include "render/RenderComponent.h"
#include "render/ScreenshotFile.h"
#include "render/SecretTexture.h"
#include "ui/View.h"

#include <algorithm>
#include <cmath>

using namespace juce::gl;

namespace
{
    constexpr double resizeSettleSeconds = 0.1;
    constexpr int64_t frameVertexLimit = 20000;  // a view's batches stop at a range ending here
    constexpr int screenshotMargin = 10;

    double SecondsBetween (juce::int64 from, juce::int64 to)
    {
        return juce::Time::highResolutionTicksToSeconds (to - from);
    }

    // A range test, which relies on the line kinds standing together in Sprite from pointLine to
    // piecewiseLine.
    bool IsLineKind (int32_t kind) { return kind >= Sprite::pointLine && kind <= Sprite::piecewiseLine; }
}

GLServer::GLServer (ModuleAPI* hostApi, RenderComponent* renderLoop, juce::Component* target, int rate)
    : attachTarget (target), batcher (*hostApi), loop (*renderLoop), targetFrameRate (rate), host (*hostApi)
{
    host.Log ("Begin initialising OPENGL", true);
    context.setRenderer (this);
    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    juce::OpenGLPixelFormat format (8, 8, 0, 0);
    context.setPixelFormat (format);
    // Rate 0 lets JUCE repaint continuously; with a positive rate timerCallback asks for each
    // frame.
    context.setContinuousRepainting (targetFrameRate == 0);
    context.setComponentPaintingEnabled (false);
    host.Log ("End initialising OPENGL", true);
}

GLServer::~GLServer()
{
    // The timer stops first so that it asks for no repaint of a closing context; detach then ends
    // the rendering before the font cache goes.
    stopTimer();
    context.detach();
    ReleaseRasterFontCache (sprites.atlas);
}

void GLServer::Attach (juce::Component* component)
{
    if (component != nullptr)
        context.attachTo (*component);
}

void GLServer::Detach() { context.detach(); }

void GLServer::SetViewport (int width, int height, int clientW, int clientH)
{
    viewportWidth = width;
    viewportHeight = height;
    clientWidth = clientW;
    clientHeight = clientH;
    // Each call restarts the settling time: renderOpenGL draws nothing until 0.1 seconds have
    // passed without another change.
    lastViewportChange = juce::Time::getHighResolutionTicks();
}

bool GLServer::GetStats (int& renderRate, int& frameRate, int& calls)
{
    rates.Stats (renderRate, frameRate);
    calls = drawCalls;
    return true;
}

bool GLServer::ScreenshotRequest()
{
    // Just a flag: the next frame drawn to its end takes it, so several requests before then give
    // one image.
    screenshotRequested.exchange (true);
    return true;
}

void GLServer::newOpenGLContextCreated()
{
    const Canvas2::Style& style = host.GetStyle();
    // Adding the three results runs every Create even if one fails, so the log shows all the
    // errors together.
    const std::string error = lines.Create() + sprites.Create (style) + bitmaps.Create (style);
    if (! error.empty())
    {
        host.Log ("Error! Failed to create OPENGL context:\n", true);
        host.Log (error.c_str(), true);
    }
    else
    {
        host.Log ("Created OPENGL context", true);
    }
    // A new context starts without the old one's textures, so the atlas and the pages must be
    // drawn afresh.
    sprites.atlas.rebuildAll = true;
    repaintPages = true;
    // The period is rounded to whole milliseconds: a rate of 60 gives 17.
    if (targetFrameRate > 0)
        startTimer (int (std::floor (1000.0 / targetFrameRate + 0.5)));
}

void GLServer::openGLContextClosing()
{
    if (targetFrameRate > 0)
        stopTimer();
    // JUCE calls this with the closing context still current, the last moment to delete objects
    // that live in it.
    sprites.Release();
    lines.Release();
    bitmaps.Release();
}

void GLServer::TakeView (int layer, View& view, const std::vector<Sprite>& list, std::set<Texture*>& textures,
                         bool changed)
{
    // An unchanged page would list only its dirty textures; after a new context it needs those of
    // all its textured quads, so it is handled as changed.
    if (repaintPages && ! changed)
    {
        CollectTextures (list, true, textures);
        changed = true;
    }
    batcher.BatchSprites (layer, &view, list, textures, batcher.batches, changed);
}

void GLServer::RasterisePages()
{
    sprites.GivePageStorage();  // before the first upload into the page textures
    const int count = std::min (int (loop.GetViewCount()), TextureAtlas::layers);
    for (int i = 0; i < count; ++i)
    {
        ModuleAPI* canvas = loop.GetView (i)->GetCanvas();
        const bool flat = canvas != nullptr && canvas->GetStyle().flat;
        PendingPageLists& pending = batcher.GetPage (i).pending;
        GLPageUpload upload;
        // The pending lists are emptied only when the page was rasterised; otherwise they stay for
        // a later frame.
        if (RasteriseAtlasPage (sprites.atlas, pending, i, 1.0f / scale.load(), flat, upload))
        {
            rendered = 1;
            pending.bitmap.Clear();
            pending.colour.Clear();
            pending.height.Clear();
            pending.light.Clear();
            pending.rebuild = false;
        }
    }
}

void GLServer::FillVertexBuffers (int width, int height, std::vector<SpriteDrawCall>& calls)
{
    // Goes from the bottom page up, so the calls of the top page are issued last and land over the
    // others.
    for (int layer = 0; layer < int (loop.GetViewCount()); ++layer)
    {
        View* view = loop.GetView (layer);
        const auto found = batcher.batches.find (view);
        // A page has no batches when its layer did not fit its place on the stack.
        if (found == batcher.batches.end())
            continue;
        const std::vector<Sprite>& list = view->GetDrawList();
        for (const SpriteBatch& b : found->second)
        {
            // The batch must lie wholly inside the view's draw list, since it is read through a
            // bare pointer below.
            if (b.first < 0 || b.count <= 0 || size_t (b.first) + size_t (b.count) > list.size())
                continue;
            const Sprite* first = &list[size_t (b.first)];
            const bool line = IsLineKind (b.kind);
            VertexRange range;
            if (line)
                range = lines.AddBatch (b, first, width, height);
            else if (b.kind == Sprite::quad || b.kind == Sprite::light)
                range = b.textureKind == SecretTexture::bitmap ? bitmaps.AddBatch (b, first) : sprites.AddBatch (b, first);
            else
                continue;
            // A range ending at 19999 is kept, one ending at 20000 stops; the break ends this view
            // only, and the next one is still tried.
            if (range.first + range.count >= frameVertexLimit)
                break;
            if (range.count == 0)
                continue;
            SpriteDrawCall c;
            c.kind = b.kind;
            c.textureKind = b.textureKind;
            c.layer = layer;
            c.firstVertex = range.first;
            c.vertexCount = range.count;
            c.value = line ? first[1].LineThickness() : b.meter;
            c.colour = b.colour;
            c.lightX = b.lightX;
            c.lightY = b.lightY;
            c.lightIntensity = b.lightIntensity;
            c.lightDistance = b.lightDistance;
            calls.push_back (c);
        }
    }
}

void GLServer::DrawCalls (const std::vector<SpriteDrawCall>& calls, int width, int height)
{
    // Three rack rows at a height of 1200 give 3 * 800 / 1200 = 2.
    const float pixelSize = PixelSizeUniform (rowFactor, height);
    for (const SpriteDrawCall& c : calls)
    {
        const GLuint page = sprites.atlas.pageTexture[c.layer == 1 ? 1 : 0];
        if (IsLineKind (c.kind))
            lines.Draw (c, width, height);
        else if (c.textureKind == SecretTexture::bitmap)
            bitmaps.Draw (c, width, height, pixelSize, page);
        else
            sprites.Draw (c, width, height, pixelSize, page);
    }
}

void GLServer::renderOpenGL()
{
    const juce::int64 t = juce::Time::getHighResolutionTicks();
    // Counted before the early returns, so frames skipped during a resize enter the frame rate but
    // not the render rate.
    rates.FrameStarted (SecondsBetween (previousFrameStart, t));
    SetGlobalFPS (rates.FramesPerSecond());
    previousFrameStart = t;

    if (SecondsBetween (lastViewportChange.load(), t) < resizeSettleSeconds)
        return;  // a resize is under way

    const float s = float (context.getRenderingScale());
    scale = s;
    const int viewW = viewportWidth.load(), viewH = viewportHeight.load();
    const int width = ScaledSide (viewW, s), height = ScaledSide (viewH, s);
    if (width <= 0)
        return;
    bool sizeChanged = false;
    if (viewW != lastWidth || viewH != lastHeight)
    {
        lastWidth = viewW;
        lastHeight = viewH;
        // The display lookup belongs on the message thread, so it is left to timerCallback.
        displayChanged = true;
        sizeChanged = true;
    }

    host.SetWindowSize (width, height, dotsPerInch.load());
    rowFactor = float (host.GetCurrentPatch().rackRows);
    host.SetDraggedModule (0, Sprite (1, 1));

    batcher.batches.clear();
    RunFrameViews (loop, width, height, true, sizeChanged, *this);
    // Cleared only after the pages have run, because TakeView reads it.
    repaintPages = false;

    rendered = 0;
    RasterisePages();

    glClearColor (0.1f, 0.1f, 0.1f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    sprites.Begin();
    bitmaps.Begin();
    sprites.Clear();
    lines.Clear();
    bitmaps.Clear();

    std::vector<SpriteDrawCall> calls;
    FillVertexBuffers (width, height, calls);
    // The calls refer to vertex ranges in these buffers, so all three uploads come before the
    // first draw.
    sprites.Upload();
    lines.Upload();
    bitmaps.Upload();
    DrawCalls (calls, width, height);
    glBindVertexArray (0);
    drawCalls = int32_t (calls.size());

    // Measured before the screenshot, so reading pixels back does not lower the render rate.
    rates.FrameDrawn (SecondsBetween (t, juce::Time::getHighResolutionTicks()));
    loop.RaiseFrameCount();

    if (screenshotRequested.exchange (false))
        TakeScreenshot (width, height);
    // The batches are keyed by view pointers, so none is kept for a view that may be gone by the
    // next frame.
    batcher.batches.clear();
}

void GLServer::TakeScreenshot (int width, int height)
{
    const int w = width + screenshotMargin, h = height + screenshotMargin;
    juce::Image image (juce::Image::ARGB, w, h, false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
        // OpenGL counts the row length in pixels and JUCE the stride in bytes: 3280 bytes at 4 per
        // pixel make 820.
        glPixelStorei (GL_PACK_ROW_LENGTH, pixels.lineStride / pixels.pixelStride);
        glReadPixels (0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.getLinePointer (0));
        glPixelStorei (GL_PACK_ROW_LENGTH, 0);
    }
    // OpenGL delivers the bottom row first, while the image starts with the top one.
    FlipRows (image);
    WriteScreenshot (image);
}

void GLServer::DisplayChange()
{
    const juce::Component* top = attachTarget != nullptr ? attachTarget->getTopLevelComponent() : nullptr;
    const juce::Displays::Display* display =
        top != nullptr ? juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds(), false)
                       : nullptr;
    // Implausibly small values count as no display, and dotsPerInch then keeps what it had.
    if (display == nullptr || display->scale < 0.5 || display->dpi < 10.0)
    {
        host.Log ("Error: No Display!", true);
        return;
    }
    juce::String text = "Display change: " + juce::String (viewportWidth.load()) + "x"
                      + juce::String (viewportHeight.load());
    if (display->scale == 2.0)
        text << ", Retina";
    else if (display->scale != 1.0)
        text << ", scale " << juce::String (display->scale);
    host.Log (text.toStdString(), true);
    dotsPerInch = float (display->dpi);
}

void GLServer::timerCallback()
{
    // Taking the flag with an exchange turns several size changes before a tick into one lookup.
    if (displayChanged.exchange (false))
        DisplayChange();
    if (targetFrameRate < 1)
        stopTimer();
    else
        context.triggerRepaint();
}
