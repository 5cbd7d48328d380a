#pragma once
// The page of a rack processor that has no panel of its own: a header with its type name and a
// grid of knobs, four rows, one column per four parameters (32 at most), laid out by the
// processor's parameter groups when it has any.

#include "ui/modulepages/PluginView.h"

#include <string>

class Texture;

class GenericPluginView : public PluginView
{
public:
    static constexpr int gridRows = 4;
    static constexpr int typeNameLimit = 30;
    static constexpr int typeNameTail = 26;

    GenericPluginView (ModuleAPI& parent, int slot, std::shared_ptr<VSTHostProcessor> processor);

    // The header's name: a path's file name; a long name ends in its last characters.
    static std::string ShownTypeName (const std::string& type);
    // Columns for n shown parameters, and the share cut off each side of an area of that aspect.
    static int GridColumns (int parameters);
    static float GridInset (float areaAspect, int columns);

    Texture* GetKnobTexture (int i) const { return knobs[i]; }
    Texture* GetHeaderTexture() const { return header; }
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

private:
    void PaintHeader();
    void DrawGrid (const Sprite& area, MouseState& pointer);
    void DrawGroupedGrid (const Sprite& area, const std::vector<int>& groups, MouseState& pointer);
    void DrawKnob (const Sprite& cell, int parameter, int textureIndex, MouseState& pointer);

    Texture* knobs[shownParameters] = {};
    Texture* header = nullptr;
    Texture* back = nullptr;
    std::vector<ModulationDesc> knobDescriptors;
    std::vector<ModulationDesc> drawnDescriptors; // each knob's descriptor as its face was last drawn
};
