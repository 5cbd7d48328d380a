#pragma once
// A page of the user interface: it draws itself once per frame through its own canvas (a child of
// the module API it was built on) and reads that frame's pointer state and key presses. Layer 0 is
// a base page, layer 1 a page shown above another. The order of the virtual operations is kept.

#include "render/KeyEvent.h"
#include "render/Sprite.h"

#include <vector>

class ModuleAPI;
class VSTHostProcessor;
struct MouseState;

class View
{
public:
    View (ModuleAPI& parent, int layer);
    virtual ~View();                                  // 1
    View (const View&) = delete;
    View& operator= (const View&) = delete;

    virtual void Release();                           // 2: deletes the page
    virtual VSTHostProcessor* GetProcessor();         // 3: the rack processor a plug-in page shows
    virtual ModuleAPI* GetCanvas();                   // 4
    virtual bool TakeChanged();                       // 5: true once, on the first call
    virtual void OnClose();                           // 6: once, when queued for closing
    virtual void SetColor (CanvasColor colour);       // 7
    // Clears the canvas's lists; a plain Escape closes the page, otherwise the page's body runs.
    virtual bool Frame (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys);  // 8
    virtual const std::vector<Sprite>& GetDrawList(); // 9
    virtual int GetLayer() const;                     // 10
    virtual bool BlocksPointer() const;               // 11: mutes the pointer for the pages below
    // The page's body for one frame; false closes the page.
    virtual bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) = 0;  // 12
    virtual void Hook13();                            // 13
    virtual bool Hook14();                            // 14

private:
    bool changed = true;
    ModuleAPI* canvas = nullptr;
    int layer = 0;
};
