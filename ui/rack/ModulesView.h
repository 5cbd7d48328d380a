#pragma once
// The page that draws the rack: the module chains laid out in rows, their cables, drag and drop,
// and the three control pages of slots 32 to 34. It holds the player lock for its whole frame,
// taken only when free, so the rack it reads cannot change under it.

#include "engine/RackLayoutNode.h"
#include "modules/framework/Scroller.h"
#include "ui/rack/ChainLayout.h"
#include "ui/rack/ModulationCable.h"
#include "ui/rack/TwoRowsLayout.h"
#include "ui/View.h"

#include <array>
#include <memory>
#include <string>

class MainComponent;

class ModulesView : public View
{
public:
    static constexpr int cableSlots = 100;
    static constexpr int cableParameters = 20;
    static constexpr int cabledSlots = 35;  // the rack slots whose parameters can take cables
    static constexpr uint32_t cableColour = 0x80a0a0a0;
    static constexpr float unitAspect = 1.167f;  // row height over the width of one unit

    ModulesView (ModuleAPI& rackCanvas, MainComponent& component, bool twoRows, float scale);
    ~ModulesView() override;

    void OnClose() override;
    bool BlocksPointer() const override;
    // False once the rack changed since the view was built: the rack page is then rebuilt.
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

    // The cable of a slot's parameter; null when it has none.
    const ModulationCable* GetCable (int slot, int parameter) const;
    const VoderirModule::Scroller& GetHorizontalScroller() const { return horizontal; }
    // The sign at the window's right edge that more of the rack lies beyond it.
    const Texture* GetMoreToTheRightSign() const { return moreRight; }
    static constexpr float moreRightWidth = 0.03f;  // of the window's width

private:
    struct FrameGeometry;

    bool MatchesPatch();
    void CreateControlPages();
    void DrawControlPages (const FrameGeometry& f, MouseState& mouse, std::vector<KeyEvent>& keys);
    void DrawRowLines (const FrameGeometry& f);
    void DrawMoreToTheRight (const FrameGeometry& f);
    void DragModules (MouseState& mouse, const SlotMap& slots);
    void UpdateCables (const FrameGeometry& f);
    void DrawCables (const FrameGeometry& f);
    // False when no cable is being dragged this frame.
    bool DragCable (const FrameGeometry& f, MouseState& mouse);
    void ScrollWithPointer (const FrameGeometry& f, MouseState& mouse);

    MainComponent& pages;
    VoderirModule::Scroller horizontal;
    PageMap controlPages;  // by slot
    int32_t draggedHost = 0, dropChain = 0, dropPosition = 0;
    FloatPoint draggedCable[2];
    std::array<std::unique_ptr<ModulationCable>, cableSlots * cableParameters> cables;
    int32_t sourceHost = -1, sourceParameter = -1, sourceKind = 0;
    // The patch the view shows, read in its first frame under the player lock.
    bool patchKnown = false;
    std::string patchName;
    int32_t patchSerial = 0;
    int32_t rows = 0;
    RackLayoutNode tree;  // this frame's copy of the rack layout
    ChainLayout chainLayout;
    TwoRowsLayout twoRowsLayout;
    float scale;
    Texture* bandTexture = nullptr;
    Texture* dimOverlay = nullptr;
    Texture* rowLine = nullptr;
    Texture* moreRight = nullptr;
};
