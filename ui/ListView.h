#pragma once
// The base of every list page: one to three scrolling panes of entries side by side, picked with
// the pointer or the keyboard. The base owns the panes, their scrolling, the row textures and
// their reuse, the highlights and the rules for closing the page; a subclass counts the entries,
// draws one entry into a row texture and acts when one is chosen. A list page is an overlay.

#include "modules/framework/Scroller.h"
#include "ui/View.h"

class Texture;

struct ListPane
{
    static constexpr int rowCapacity = 100;

    bool initialised = false;
    int itemSlots[rowCapacity];   // the entry each row texture shows, -1 for a free texture
    Texture* textures[3] = {};
    Texture* rows[rowCapacity] = {};
    VoderirModule::Scroller scroller;
    int slotCount = 0;            // visible rows + 2
    float drawnPosition = 0.0f;

    ListPane() { Reset(); }
    void Reset();
};

class ListView : public View
{
public:
    static constexpr int defaultVisibleRows = 15;
    // Every pane keeps two row textures beyond the visible rows.
    static constexpr int largestVisibleRows = ListPane::rowCapacity - 2;

    ListView (ModuleAPI& parent, int paneCount, bool alignRight);

    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

    // True sets the canvas colour to the given colour before the row is drawn.
    virtual bool RowColour (int index, CanvasColor& colour);                       // 15
    // Draws entry index of a pane into the empty row texture.
    virtual bool DrawItem (Texture* row, int index, int pane) = 0;                 // 16
    // The user chose the entry; false closes the page.
    virtual bool ItemChosen (int index, int pane) = 0;                             // 17
    // The keyboard moved the highlight.
    virtual bool ItemHighlighted (int index, int pane);                            // 18
    virtual bool UpdatePane (const Sprite& paneSprite, MouseState& pointer, ListPane& pane, int p);  // 19
    virtual int NumItems (int pane) = 0;                                           // 20
    // The entry a letter key jumps to, -1 for none.
    virtual int FindItemByLetter (int pane, int from, int keyCode);               // 21

    // Every visible row is drawn again on the next frame (after the entries changed).
    void ResetPanes();

    int GetSelectedIndex() const { return selectedIndex; }
    int GetSelectedPane() const { return selectedPane; }
    const ListPane& GetPane (int p) const { return panes[p]; }
    // The rows a pane shows: what a subclass set, kept to what the row textures allow.
    int VisibleRows() const;
    Sprite PaneSprite (const Sprite& window, int p) const;

protected:
    // A highlight (hover or selection) as a rim around the row.
    void DrawRowRim (const Sprite& row, Texture* highlight);

    Texture* hoverHighlight = nullptr;
    Texture* background = nullptr;
    Texture* paneTexture = nullptr;
    Texture* selectionHighlight = nullptr;
    ListPane panes[3];
    int paneCount;
    bool wide = false;
    bool alignRight;
    int visibleRows = defaultVisibleRows;
    int selectedIndex = -1;
    int selectedPane = 0;

private:
    // Reads the frame's keys; false when Return ended the frame, with its answer in result.
    bool HandleKeys (std::vector<KeyEvent>& keys, bool& result);
    void MoveToPane (int to);
    void CentreOnSelection();
    void DrawBackground (const Sprite& window);
    Texture* RowTextureFor (ListPane& pane, int index, int p, float position);
    void SetLimits (ListPane& pane, int count) const;
};
