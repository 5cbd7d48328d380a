#pragma once
// What each rack module drew in the chain view's last frame: the box around its panel's sprites
// and its registered widgets, both in window pixels, and the values of its parameters on either
// side of the commit.
#include "app/StrandelInterface.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleHostProcessor.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

struct PlacedPanel
{
    juce::Rectangle<float> box;
    std::vector<WidgetRecord> widgets;
};

// Read under the player lock, which the chain view holds for its whole frame.
inline std::map<int, PlacedPanel> PlacedPanels (StrandelInterface& itf)
{
    std::map<int, PlacedPanel> panels;
    const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
    for (int slot = 1; slot < 32; ++slot)
    {
        auto module = std::dynamic_pointer_cast<ModuleHostProcessor> (itf.GetSlotProcessor (slot));
        if (module == nullptr)
            continue;
        const juce::ScopedLock panelLock (module->GetLock());
        PlacedPanel panel;
        for (const Sprite& s : module->GetModuleAPI().GetDrawList())
            if (s.kind == Sprite::quad && s.ww > 0.0f && s.hh > 0.0f)
                panel.box = panel.box.isEmpty() ? juce::Rectangle<float> (s.xx, s.yy, s.ww, s.hh)
                                                : panel.box.getUnion ({ s.xx, s.yy, s.ww, s.hh });
        panel.widgets = module->GetModuleAPI().GetWidgets();
        if (! panel.box.isEmpty())
            panels[slot] = panel;
    }
    return panels;
}

// A value of the audio side's table; the controls lock keeps the audio thread from refreshing it
// meanwhile.
inline double ProcessingValue (StrandelInterface& itf, int slot, int parameter)
{
    VoderirPlayer* player = itf.GetEngine().GetPlayer (0);
    const juce::ScopedLock held (player->GetControlsLock());
    return player->GetProcessModulations (slot)[parameter].Value();
}

// The setting a knob gives a parameter on the audio side: per-voice sources (strike, pressure,
// brightness) have no value of their own at a beat, so their knob's setting is read instead.
inline double ProcessingSetting (StrandelInterface& itf, int slot, int parameter)
{
    VoderirPlayer* player = itf.GetEngine().GetPlayer (0);
    const juce::ScopedLock held (player->GetControlsLock());
    return player->GetProcessModulations (slot)[parameter].HighestValue();
}

// Every value of the panel side's table for the rack's slots.
inline std::vector<double> EditValues (StrandelInterface& itf)
{
    std::vector<double> values;
    VoderirPlayer* player = itf.GetEngine().GetPlayer (0);
    for (int slot = 0; slot < 35; ++slot)
        for (int k = 0; k < 100; ++k)
            values.push_back (player->GetRenderModulations (slot)[k].Value());
    return values;
}

inline juce::Point<float> Centre (const Sprite& s) { return { s.xx + 0.5f * s.ww, s.yy + 0.5f * s.hh }; }

inline const WidgetRecord* FindPanelWidget (const PlacedPanel& panel, int parameter)
{
    for (const WidgetRecord& w : panel.widgets)
        if (w.parameter == parameter)
            return &w;
    return nullptr;
}
