#pragma once
// The program's real editor as a window of its own on the X server, drawn by its OpenGL server:
// waits on its frames, screenshots kept under build/artefacts, work run on its render thread, and
// points of the frame on the screen.
#include "render/GLWindowHarness.h"

#include "app/St2AudioProcessor.h"
#include "render/RenderSwitchComponent.h"
#include "ui/MainComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

// The screenshot's first rows lie above the frame.
constexpr int kMargin = 10;

// The editor at a place of the screen, so that windows of other test programs on the same server
// do not cover it. By default the plug-in's, at the host default size; a program kind and a stored
// window size give the standalone program's editor as it opens with that size.
struct EditorWindow
{
    enum class Corner { topLeft, bottomRight };

    explicit EditorWindow (Corner corner,
                           juce::AudioProcessor::WrapperType kind = juce::AudioProcessor::wrapperType_VST3,
                           int storedWidth = 0, int storedHeight = 0)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (kind);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->GetInterface().windowWidth = storedWidth;
        processor->GetInterface().windowHeight = storedHeight;
        editor.reset (processor->createEditor());
        root = dynamic_cast<RenderSwitchComponent*> (editor->getChildComponent (0));
        const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        if (corner == Corner::bottomRight)
            editor->setTopLeftPosition (area.getRight() - editor->getWidth() - 4, area.getBottom() - editor->getHeight() - 4);
        else
            editor->setTopLeftPosition (area.getX(), area.getY());
    }
    void Show()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    ~EditorWindow()
    {
        editor.reset();
        processor.reset();
    }

    MainComponent& Loop() { return root->GetRenderLoop(); }
    int Width() const { return editor->getWidth(); }
    int Height() const { return editor->getHeight(); }

    bool WaitFrames (int more)
    {
        const int target = Loop().GetFrameCount() + more;
        return GLWindow::WaitFor ([&] { return Loop().GetFrameCount() >= target; });
    }

    // A screenshot of a frame drawn after the call; invalid when none came.
    juce::Image Shot (const char* keepAs)
    {
        const juce::File file = GLWindow::Shot (1);
        file.deleteFile();
        Loop().ScreenshotRequest();
        if (! GLWindow::WaitFor ([&] { return file.existsAsFile(); }))
            return {};
        WaitFrames (2);  // the frame that wrote it has ended
        const juce::Image image = juce::ImageFileFormat::loadFrom (file);
        const juce::File kept = juce::File (STRANDEL_BINARY_DIR).getChildFile ("artefacts").getChildFile (keepAs);
        kept.getParentDirectory().createDirectory();
        file.moveFileTo (kept);  // for a look by eye
        return image;
    }

    // Runs work on the render thread between two frames, as pages do their work.
    bool OnRenderThread (std::function<void (MainComponent&)> work)
    {
        juce::OpenGLContext* context = juce::OpenGLContext::getContextAttachedTo (*root);
        if (context == nullptr)
            return false;
        auto done = std::make_shared<std::atomic<bool>> (false);
        context->executeOnGLThread (
            [this, work, done] (juce::OpenGLContext&) {
                work (Loop());
                *done = true;
            },
            false);
        return GLWindow::WaitFor ([&] { return done->load(); });
    }

    // An area of the frame given as fractions of its size.
    juce::Rectangle<int> Area (float x, float y, float w, float h) const
    {
        const float fw = float (Width()), fh = float (Height());
        return juce::Rectangle<float> (x * fw, y * fh, w * fw, h * fh).toNearestInt();
    }

    // A point of the window given as fractions of its size, in screen pixels.
    juce::Point<int> OnScreen (float x, float y) const
    {
        return editor->getScreenPosition() + juce::Point<int> (juce::roundToInt (x * Width()), juce::roundToInt (y * Height()));
    }
    // A point of the frame (window pixels) in screen pixels.
    juce::Point<int> FrameOnScreen (float x, float y) const
    {
        return editor->getScreenPosition() + juce::Point<float> (x, y).roundToInt();
    }

    std::unique_ptr<St2AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    RenderSwitchComponent* root = nullptr;
};
