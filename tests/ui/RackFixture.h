#pragma once
// A rack for the chain view and its layouts without an engine: a host API that holds slot
// records, a layout tree, the player lock and the current patch, and records the moves it is
// asked for; a page factory whose pages remember the cells they were run in and register the
// widgets a test gives their slot. The host interface it makes wants HOME on a scratch folder.

#include "TestPages.h"
#include "app/StrandelInterface.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "ui/MainComponent.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class RackHostAPI : public CanvasHostAPI
{
public:
    struct Move
    {
        int host;
        RackLayoutNode* target;
        int check;
    };

    static constexpr int width = 1000, height = 600;

    RackHostAPI()
    {
        for (int i = 0; i < kSlots; ++i)
            slots[i].slotIndex = i;
        patch.rackRows = 1;
    }

    CurrentPatch& GetCurrentPatch() override { return patch; }
    SlotInfo* GetSlotInfo (int index) override { return index >= 0 && index < kSlots ? &slots[index] : nullptr; }
    SlotInfo* FindSlotInfo (int hostId) override
    {
        for (auto& s : slots)
            if (hostId != 0 && s.hostId.load() == hostId)
                return &s;
        return nullptr;
    }
    void GetSlotInfos (std::map<int, SlotInfo*>& infos) override
    {
        for (auto& s : slots)
            if (s.hostId.load() != 0)
                infos[s.hostId.load()] = &s;
    }
    juce::CriticalSection* GetPlayerLock() override { return &lock; }
    RackLayoutNode* GetChainTree() override { return &layout; }
    void MovePlugin (int host, RackLayoutNode* target, int check) override { moves.push_back ({ host, target, check }); }
    bool GetDraggedModule (int& id, Sprite& sprite) override
    {
        if (draggedId == 0)
            return false;
        id = draggedId;
        sprite = draggedSprite;
        return true;
    }
    bool CommitModulations() override { return ++commits > 0; }
    void SetScrub (double seconds, bool apply) override { scrubs.push_back (apply ? seconds : -1.0); }
    WindowSize GetWindowSize() override { return { width, height }; }
    WindowSize GetWindowSize (float&) override { return { width, height }; }
    Sprite GetWindowSprite() override { return Sprite (width, height); }

    // A module in a slot; host ids are the slot number plus 1000.
    int Place (int slot, const std::string& name, float width = 3.0f, uint32_t colour = 0xff000000)
    {
        SlotInfo& s = slots[slot];
        s.hostId = 1000 + slot;
        s.name = name;
        s.appearance.width = width;
        s.SetColour (colour);
        return s.hostId.load();
    }
    // Appends a chain of modules (slots) to the root; -1 leaves an empty position.
    RackLayoutNode& AddChain (std::initializer_list<int> moduleSlots)
    {
        RackLayoutNode& chain = layout.InsertChild (layout.GetNumChildren());
        for (int slot : moduleSlots)
            chain.InsertChild (chain.GetNumChildren()).SetValue (slot < 0 ? 0 : 1000 + slot);
        return chain;
    }

    SlotInfo slots[kSlots];
    CurrentPatch patch;
    RackLayoutNode layout;
    juce::CriticalSection lock;
    std::vector<Move> moves;
    int draggedId = 0;
    Sprite draggedSprite;
    int commits = 0;
    std::vector<double> scrubs;
};

// A module page: remembers its cells and colours, draws one quad and registers its slot's widgets.
class CellPage : public View
{
public:
    struct Widget
    {
        int parameter;
        int kind;
        Bounds where;  // in the cell
    };

    CellPage (ModuleAPI& host, int pageSlot, const std::vector<Widget>& slotWidgets)
        : View (host, 1), slot (pageSlot), widgets (slotWidgets)
    {
        face = GetCanvas()->CreateTexture (SecretTexture::lit);
    }

    bool Update (const Sprite& cell, MouseState&, std::vector<KeyEvent>&) override
    {
        cells.push_back (cell);
        colours.push_back (GetCanvas()->GetColor());
        GetCanvas()->DrawSprite (cell, face, 0.0f, 0.0f);
        for (const Widget& w : widgets)
            GetCanvas()->AddWidget ({ slot, w.parameter, w.kind, MakePlainSprite (cell, w.where) });
        return true;
    }

    int slot;
    const std::vector<Widget>& widgets;
    Texture* face = nullptr;
    std::vector<Sprite> cells;
    std::vector<CanvasColor> colours;
};

// The page factory of the rack: CellPages on the test host, none for the slots listed in noPage.
class RackPages : public MainComponent
{
public:
    RackPages (StrandelInterface& itf, RackHostAPI& rackHost) : MainComponent (itf, nullptr), host (rackHost) {}

    View* OpenViewOfKind (int kind, int slot) override
    {
        ++requests;
        if (kind != 3 || noPage.count (slot) != 0)
            return nullptr;
        auto* page = new CellPage (host, slot, widgets[slot]);
        made[slot] = page;
        return page;
    }

    RackHostAPI& host;
    std::map<int, std::vector<CellPage::Widget>> widgets;  // by slot
    std::set<int> noPage;
    std::map<int, CellPage*> made;  // the last page made for each slot
    int requests = 0;
};

// One rack: the host, a host interface for the main component and the page factory.
struct RackFixture
{
    RackHostAPI host;
    std::unique_ptr<StrandelInterface> itf =
        std::make_unique<StrandelInterface> ("Strandel", "3.0.50", false, 6, "", 0, "");
    RackPages pages { *itf, host };
    Sprite window { RackHostAPI::width, RackHostAPI::height };
    MouseState pointer;

    bool Frame (View& view, std::vector<KeyEvent> keys = {})
    {
        const bool stays = view.Frame (window, pointer, keys);
        pointer.click = pointer.dragRelease = 0;
        pointer.wx = pointer.wy = 0.0f;
        pointer.mute = 0;
        return stays;
    }
    CellPage& PageOf (int slot) { return *pages.made.at (slot); }
    // The cell a module's page was last run in.
    Sprite CellOf (int slot) { return PageOf (slot).cells.back(); }
};
