#include "ui/rack/ModulesView.h"

#include "ui/MainComponent.h"

ModulesView::ModulesView (ModuleAPI& rackCanvas, MainComponent& component, bool, float scaleFactor)
    : View (rackCanvas, 0), pages (component), scale (scaleFactor)
{
}

ModulesView::~ModulesView() = default;

bool ModulesView::Update (const Sprite&, MouseState&, std::vector<KeyEvent>&)
{
    return true;
}
