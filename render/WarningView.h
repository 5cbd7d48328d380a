#pragma once
// A short message over whatever is on screen: up to three centred lines on a dark veil and an OK
// button that closes the page. Pages with warnings of their own derive from it and change the
// lines with SetText.

#include "ui/View.h"

#include <string>

class RenderComponent;
class Texture;

class WarningView : public View
{
public:
    static constexpr const char* buttonLabel = "OK";

    // The owner is the page stack, kept for the pages built on this one.
    WarningView (ModuleAPI& parent, RenderComponent* owner, std::string message);
    ~WarningView() override;

    // Redraws the three line textures; the stored texts stay as they are.
    void SetText (std::string top, std::string middle, std::string bottom);
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

    Texture* GetBackgroundTexture() const { return background; }
    Texture* GetLineTexture (int line) const;  // 0 top, 1 middle, 2 bottom
    Texture* GetButtonTexture() const { return button; }

protected:
    // Clears a line texture and writes the text in the lines' grey; an empty text leaves only the colour.
    static void WriteLine (Texture* texture, const std::string& text, uint8_t lines);

    RenderComponent* owner;
    Texture* background = nullptr;
    Texture* bottomLine = nullptr;
    Texture* middleLine = nullptr;
    Texture* topLine = nullptr;
    Texture* button = nullptr;
    std::string topText, middleText, bottomText;
};
