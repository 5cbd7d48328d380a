#pragma once
// The page that draws the rack: the module chains laid out in rows, their cables, drag and drop,
// and the three control pages of slots 32 to 34.

#include "ui/View.h"

class MainComponent;

class ModulesView : public View
{
public:
    ModulesView (ModuleAPI& rackCanvas, MainComponent& component, bool twoRows, float scale);
    ~ModulesView() override;

    // False once the rack changed since the view was built: the rack page is then rebuilt.
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

private:
    MainComponent& pages;
    float scale;
};
