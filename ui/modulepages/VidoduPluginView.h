#pragma once
// The page of a module that draws its own panel: the module draws over the whole window through
// its own API, under its processor's lock, and the page hands those sprites and widgets on.

#include "ui/modulepages/PluginView.h"

class MainComponent;

class VidoduPluginView : public PluginView
{
public:
    VidoduPluginView (ModuleAPI& parent, MainComponent& component, int slot, std::shared_ptr<VSTHostProcessor> processor);

    // A processor not yet prepared draws nothing; the page stays open until it is.
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

private:
    MainComponent& pages;
    bool panelFirstFrame = true;
};
