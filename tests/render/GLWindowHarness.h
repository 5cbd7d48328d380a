#pragma once
// A window with an attached OpenGL server and a test render loop, for the window tests and the
// frame benchmark (under Xvfb with Mesa's software renderer): a host API that records what the
// server asks of it, a server that counts GL errors and times its frames, and waits by condition.

#include "support/WindowManagerAtoms.h"
#include "ui/TestPages.h"

#include "app/StrandelInterface.h"
#include "render/GLServer.h"
#include "support/UniqueTempFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The host-level API as the server calls it: log, window size, dragged module, patch rows.
class RecordingHostAPI : public CanvasHostAPI
{
public:
    void Log (const char* text, bool) override
    {
        const std::lock_guard<std::mutex> hold (mutex);
        lines.emplace_back (text != nullptr ? text : "");
    }
    using CanvasHostAPI::Log;
    CurrentPatch& GetCurrentPatch() override { return patch; }
    void SetWindowSize (int w, int h, float dpi) override
    {
        width = w;
        height = h;
        dotsPerInch = dpi;
    }
    void SetDraggedModule (int id, const Sprite& s) override
    {
        draggedId = id;
        draggedWidth = s.ww;
    }
    std::vector<std::string> Lines()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        return lines;
    }

    CurrentPatch patch;
    std::atomic<int> width { 0 }, height { 0 }, draggedId { -1 };
    std::atomic<float> dotsPerInch { 0 }, draggedWidth { 0 };

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Counts the GL errors each frame leaves (JUCE clears them once the renderer returns) and the
// time spent drawing and rasterising (in all and the longest frame).
class WatchedServer : public GLServer
{
public:
    using GLServer::GLServer;
    void renderOpenGL() override
    {
        using namespace juce::gl;
        while (glGetError() != GL_NO_ERROR) {}
        const double start = juce::Time::getMillisecondCounterHiRes();
        GLServer::renderOpenGL();
        const double ms = juce::Time::getMillisecondCounterHiRes() - start;
        renderMs = renderMs + ms;
        if (ms > longestMs.load())
            longestMs = ms;
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
            ++errors;
        ++calls;
    }
    std::atomic<int> errors { 0 }, calls { 0 };
    std::atomic<double> renderMs { 0 }, rasteriseMs { 0 }, longestMs { 0 };

protected:
    void RasterisePages() override
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        GLServer::RasterisePages();
        rasteriseMs = rasteriseMs + (juce::Time::getMillisecondCounterHiRes() - start);
    }
};

struct GLWindow
{
    static constexpr int width = 400, height = 300;

    juce::File home = UniqueTempFolder ("glserver-home");
    juce::String oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    RecordingHostAPI host;
    TestRenderLoop loop { host };
    juce::Component window;
    std::unique_ptr<WatchedServer> server;

    // The screenshots go to the desktop under a HOME of the window's own.
    explicit GLWindow (bool flat = true, const std::function<void (GLServer&)>& beforeAttach = {},
                       int w = width, int h = height)
    {
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        Desktop().createDirectory();
        if (flat)
            host.style = Canvas2::FlatStyle (host.style);
        host.patch.rackRows = 3;
        server = std::make_unique<WatchedServer> (&host, &loop, &window, 0);
        if (beforeAttach)
            beforeAttach (*server);
        window.setOpaque (true);
        window.setSize (w, h);
        window.addToDesktop (0);
        window.setVisible (true);
        server->SetViewport (w, h, w, h);
        server->Attach (&window);
    }
    ~GLWindow()
    {
        server->Detach();
        server.reset();
        window.removeFromDesktop();
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    static bool HasDisplay()
    {
        CreateWindowManagerAtoms();
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
    static juce::File Desktop() { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); }
    // Numbering starts again at 1 once earlier screenshots are gone.
    static void RemoveShots()
    {
        Desktop().createDirectory();
        for (const auto& old : Desktop().findChildFiles (juce::File::findFiles, false, "ST3Screenshot*.png"))
            old.deleteFile();
    }
    // The sum of the channel differences of two colours.
    static int ColourDifference (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue());
    }
    static juce::File Shot (int n)
    {
        return Desktop().getChildFile (n == 1 ? juce::String ("ST3Screenshot.png")
                                              : "ST3Screenshot(" + juce::String (n) + ").png");
    }

    // Runs the message loop until the condition holds; a loaded machine gets a generous time.
    static bool WaitFor (const std::function<bool()>& condition, double seconds = 60.0)
    {
        const double end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }
    bool WaitFrames (int more)
    {
        const int target = loop.GetFrameCount() + more;
        return WaitFor ([&] { return loop.GetFrameCount() >= target; });
    }
    // A shot is complete once two more frames have ended after it appeared.
    juce::Image ReadShot (int n)
    {
        if (! WaitFor ([&] { return Shot (n).existsAsFile(); }))
            return {};
        WaitFrames (2);
        return juce::ImageFileFormat::loadFrom (Shot (n));
    }
};
