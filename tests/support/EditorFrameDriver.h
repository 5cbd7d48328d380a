#pragma once
// Drives interface frames over the real processor and host interface, without an editor root or
// a sprite server: the shared frame steps run the page stack of a MainComponent, keys go in
// through KeyPressed, pointer events into the incoming record as the editor root's mouse handlers
// write them, and the message loop is pumped after every frame. What the pages handed over in
// the last frame can be read back: their sprites, whether a drawn texture holds a text, and the
// agreement page's glyphs as lines of text. An audio feed, when switched on, processes one
// 128-sample block at 44100 Hz after every frame, as a running audio device would; a stub sprite
// server, once a layer flag is set, answers the server's layer flags. Test programs include it
// through FrameDriver.h, which keeps their data folder in a scratch HOME from the start.

#include "app/St2AudioProcessor.h"
#include "render/FrameSteps.h"
#include "render/SpriteServer.h"
#include "render/Texture.h"
#include "ui/EditorRootLink.h"
#include "ui/EULAView.h"
#include "ui/MainComponent.h"
#include "ui/View.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

class FrameDriver : public FrameViewSink
{
public:
    // The host interface's window size, so the pages' own window sprite agrees with the frame.
    static constexpr int width = 1000;
    static constexpr int height = 700;

    struct PageFrame
    {
        View* view;
        int layer;
        std::vector<Sprite> sprites;
        std::set<Texture*> textures;
        bool changed;
    };

    void TakeView (int layer, View& view, const std::vector<Sprite>& sprites, std::set<Texture*>& textures,
                   bool changed) override
    {
        pages.push_back ({ &view, layer, sprites, textures, changed });
    }

    // Blocks of silence from now on (or no more audio at all).
    void FeedAudio (bool on)
    {
        if (on && ! prepared)
        {
            processor.prepareToPlay (audioRate, audioBlock);
            prepared = true;
        }
        feeding = on;
    }
    void ProcessBlock()
    {
        audio.clear();
        midi.clear();
        processor.processBlock (audio, midi);
    }
    // Attaches the stub server on first use.
    void SetLayerFlag (int layer, bool on)
    {
        root.attached = true;
        root.server.flags[layer & 1] = on;
    }

    // The interface builds its startup patch on its timer, and the rack rebuilds itself for a new
    // patch: tests that keep one rack for long wait for that patch first.
    void AwaitStartupPatch()
    {
        const CurrentPatch& patch = processor.GetInterface().currentPatch;
        for (int waited = 0; patch.currentPatchPath.empty() && waited < 10000; waited += 10)
            Pump (10);
    }

    // Frames of another window size from now on, which the host interface reports as well.
    void SetWindow (int w, int h)
    {
        frameWidth = w;
        frameHeight = h;
        processor.GetInterface().GetModuleAPI().SetWindowSize (w, h, 96.0f);
    }

    void Frame (bool resized = false)
    {
        pages.clear();
        RunFrameViews (main, frameWidth, frameHeight, true, resized, *this);
        main.RaiseFrameCount();
        Pump();
        if (feeding)
            ProcessBlock();
    }
    void Frames (int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    static void Pump (int milliseconds = 0) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    void Key (int code, int modifiers = 0, uint32_t character = 0) { main.KeyPressed ({ code, modifiers, character }); }

    // The editor root's mouse handlers.
    void MoveTo (int x, int y)
    {
        main.ChangeIncomingPointer ([&] (MouseState& m) {
            if (m.dragging == 0)
                m.mx = x, m.my = y;
        });
    }
    void Press()
    {
        main.ChangeIncomingPointer ([] (MouseState& m) { m.pressed = m.justPressed = 1; });
    }
    void DragBy (int dx, int dy)
    {
        main.ChangeIncomingPointer ([&] (MouseState& m) { m.dragging = 1, m.dx = dx, m.dy = dy; });
    }
    void Release()
    {
        main.ChangeIncomingPointer ([] (MouseState& m) {
            if (m.dragging != 0)
                m.dragRelease = 1;
            else
                m.click = 1;
            m.pressed = 0;
            m.rightDown = 0;
        });
    }
    void Wheel (float dy)
    {
        main.ChangeIncomingPointer ([&] (MouseState& m) { m.wy += dy; });
    }
    void ClickAt (int x, int y)
    {
        MoveTo (x, y);
        Press();
        Release();
    }

    size_t Stack() const { return main.GetViewCount(); }
    View* Top() const { return main.GetView ((int) main.GetViewCount() - 1); }
    template <typename Page>
    Page* TopAs() const { return dynamic_cast<Page*> (Top()); }

    // Whether a textured sprite handed over in the last frame shows a texture holding the text.
    bool DrawnTextHolds (const char* text) const
    {
        for (const PageFrame& page : pages)
            for (const Sprite& s : page.sprites)
                if (s.kind == Sprite::quad && s.texture != nullptr && s.texture->ContainsText (text))
                    return true;
        return false;
    }

    // The agreement page's glyphs of the last frame, read back as lines from the top of its band.
    std::vector<std::string> AgreementLines() const
    {
        std::map<Texture*, char> characters;
        std::map<int, std::vector<std::pair<float, char>>> rows;
        for (const PageFrame& page : pages)
        {
            auto* agreement = dynamic_cast<EULAView*> (page.view);
            if (agreement == nullptr)
                continue;
            for (int code = EULAView::firstGlyph; code <= EULAView::lastGlyph; ++code)
                characters[agreement->GetGlyph (code)] = (char) code;
            for (const Sprite& s : page.sprites)
                if (auto found = characters.find (s.texture); s.kind == Sprite::quad && found != characters.end())
                    rows[(int) std::lround (s.yy * 10.0f)].push_back ({ s.xx, found->second });
        }
        std::vector<std::string> lines;
        for (auto& [y, glyphs] : rows)
        {
            std::sort (glyphs.begin(), glyphs.end());
            std::string line;
            for (const auto& g : glyphs)
                line += g.second;
            lines.push_back (line);
        }
        return lines;
    }

    static constexpr int audioRate = 44100;
    static constexpr int audioBlock = 128;

    struct StubServer : SpriteServer
    {
        void Detach() override {}
        void SetViewport (int, int, int, int) override {}
        float GetScale() override { return 1.0f; }
        float GetRowCount() override { return 0.0f; }
        bool GetLayerFlag (int layer) override { return flags[layer & 1]; }
        bool HasRendered() override { return false; }
        bool GetStats (int&, int&, int&) override { return false; }
        bool ScreenshotRequest() override { return false; }
        bool flags[2] = {};
    };
    struct StubRoot : EditorRootLink
    {
        bool KeyShortcut (const KeyEvent&) override { return false; }
        SpriteServer* GetSpriteServer() override { return attached ? &server : nullptr; }
        StubServer server;
        bool attached = false;
    };

    St2AudioProcessor processor;
    StubRoot root;
    MainComponent main { processor.GetInterface(), &root };
    juce::AudioBuffer<float> audio { 2, audioBlock };
    juce::MidiBuffer midi;
    bool prepared = false, feeding = false;
    int frameWidth = width, frameHeight = height;
    std::vector<PageFrame> pages;  // what the last frame handed over, top page first
};
