#pragma once
// The base page the stack shows once the agreement is accepted, until the rack page takes its
// place: a plain dark page.

#include "ui/View.h"

#include <string>

class MainComponent;
class Texture;

class RackStandInView : public View
{
public:
    RackStandInView (ModuleAPI& parent, MainComponent& pages, std::string productName, bool standalone);

    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

    const std::string product;
    const bool isStandalone;

private:
    Texture* background = nullptr;
};
