#pragma once
// Drives one rack module's panel as the rack page does: the hosting processor paints it (the full
// redraw of a new page, then only what changed), pointer frames go through its widgets, and what
// the panel recorded is read back from its slot API's textures.

#include "../render/DrawRecordDump.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/SecretModuleAPI.h"
#include "modules/framework/KeyRecords.h"
#include "render/MouseState.h"
#include "render/SecretTexture.h"

#include <string>
#include <vector>

class RenderComponent;

class PanelDriver
{
public:
    PanelDriver(ModuleHostProcessor& hosting, Sprite panelSprite) : processor(hosting), panel(panelSprite) {}

    ModuleAPI& API() { return processor.GetModuleAPI(); }

    // One frame: the panel drawn with this pointer, the changed faces recorded again.
    void Frame(MouseState mouse)
    {
        alignas(64) unsigned char pageStorage[64] = {};
        RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage); // module panels never touch it
        if (first)
            processor.InvalidatePanel();
        processor.RefreshPanel(panel, mouse, keys, page, first);
        first = false;
    }
    void Frame() { Frame(MouseState {}); }

    // The sprite the panel registered for a parameter in the last frame (the panel when none).
    Sprite Widget(int parameter)
    {
        for (const WidgetRecord& w : API().GetWidgets())
            if (w.parameter == parameter)
                return w.sprite;
        return Sprite {};
    }
    bool HasWidget(int parameter)
    {
        for (const WidgetRecord& w : API().GetWidgets())
            if (w.parameter == parameter)
                return true;
        return false;
    }

    static MouseState At(float x, float y)
    {
        MouseState m;
        m.mx = int(x);
        m.my = int(y);
        return m;
    }
    static MouseState Centre(const Sprite& s) { return At(s.xx + s.ww / 2.0f, s.yy + s.hh / 2.0f); }

    // A press at `from`, one frame dragged by (dx, dy), then the release.
    void Drag(MouseState from, int dx, int dy)
    {
        MouseState press = from;
        press.pressed = press.justPressed = 1;
        Frame(press);
        MouseState drag = from;
        drag.pressed = drag.dragging = 1;
        drag.dx = dx;
        drag.dy = dy;
        drag.ddx = float(dx);
        drag.ddy = float(dy);
        Frame(drag);
        MouseState release = from;
        release.dx = dx;
        release.dy = dy;
        release.dragRelease = 1;
        Frame(release);
        Frame();
    }

    // Every text the panel's textures hold, in texture order.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> found;
        auto* slot = dynamic_cast<SecretModuleAPI*>(&API());
        if (slot == nullptr)
            return found;
        for (int i = SecretModuleAPI::kFirstHandedOut; i < slot->GetTextureCount(); ++i)
            for (const DrawCommandList* list : { &slot->GetPoolEntry(i)->colourList, &slot->GetPoolEntry(i)->lightList })
                for (const std::string& line : draw_record_dump::Lines(*list))
                    if (line.rfind("Text ", 0) == 0 && line.find('"') != std::string::npos)
                        found.push_back(line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1));
        return found;
    }
    int Count(const std::string& text)
    {
        int n = 0;
        for (const std::string& t : Texts())
            n += t == text ? 1 : 0;
        return n;
    }

private:
    ModuleHostProcessor& processor;
    Sprite panel;
    KeyRecords keys;
    bool first = true;
};
