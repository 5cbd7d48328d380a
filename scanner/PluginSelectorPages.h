#pragma once
// Builds the page that fills member index of a chain's layout node: the tonal page for the amp
// extension's chain, the header page for every other. Openers need no page class.

class ModuleAPI;
class RackLayoutNode;
class RenderComponent;
class View;

View* MakePluginSelectorPage(bool tonal, ModuleAPI& api, RenderComponent& owner, RackLayoutNode* node, int index);
