// The chain's panel: a button per member with the member's name, a click that asks the page stack
// for the member's selector page, a drag that hands the member to the rack, the colour wheel and
// the header lamp.
#include "FakeModuleAPI.h"

#include "../../render/DrawRecordDump.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/framework/ChainModule.h"
#include "modules/framework/SecretModuleAPI.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "render/SecretTexture.h"
#include "support/CollectingPages.h"
#include "ui/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr int kChainSlot = 5;

// The rack around one chain: slot records, the layout [[5, 7, 9]], and what the panel asks of it.
struct ChainRackHost : FakeModuleAPI
{
    // Child 0 of the row is the chain itself and its members follow, so member 1 is module 7 and
    // member 2 is module 9. The panel numbers members by this position, while the rack is told the
    // module's id.
    ChainRackHost()
    {
        RackLayoutNode& chain = root.InsertChild(0);
        for (int id : { kChainSlot, 7, 9 })
            chain.InsertChild(chain.GetNumChildren()).SetValue(id);
        Name(kChainSlot, "Chain");
        Name(7, "Gain");
        Name(9, "Reverb: /rooms/hall.wav");
    }
    // Id and slot number are the same here, so a layout value also serves as an index into
    // records.
    void Name(int slot, const char* name)
    {
        records[slot].name = name;
        records[slot].hostId = slot;
        records[slot].slotIndex = slot;
    }
    ModuleAPI* CreateChildAPI() override { return new SecretModuleAPI(*this, 0); }
    SlotInfo* GetSlotInfo(int i) override { return i >= 0 && i < 36 ? &records[i] : nullptr; }
    SlotInfo* FindSlotInfo(int id) override
    {
        for (SlotInfo& r : records)
            if (id != 0 && r.hostId.load() == id)
                return &r;
        return nullptr;
    }
    RackLayoutNode* GetChainTree() override { return withLayout ? &root : nullptr; }
    // Module 9 is off for good, which puts an unlit Reverb button next to the lit Gain button.
    bool IsHostSwitchedOff(int slot) override { return slot == 9; }
    void SetDraggedModule(int id, const Sprite& s) override { dragged.emplace_back(id, s); }
    void SetHostColor(int slot, uint32_t colour) override { colours.emplace_back(slot, colour); }

    RackLayoutNode root;
    bool withLayout = true;
    SlotInfo records[36];
    std::vector<std::pair<int, Sprite>> dragged;
    std::vector<std::pair<int, uint32_t>> colours;
};

struct SelectorPage : View
{
    using View::View;
    bool Update(const Sprite&, MouseState&, std::vector<KeyEvent>&) override { return true; }
};

// A page stack that records which pages it is asked for and answers with one when told to.
struct AskedPages : CollectingPages
{
    explicit AskedPages(ModuleAPI& host) : CollectingPages(host), hostApi(host) {}
    const std::vector<Sprite>& RunView(const Sprite&, View* view, std::vector<KeyEvent>&) override
    {
        // Hands back the page's draw list without calling Update, so no page reacts to input here.
        return view->GetDrawList();
    }
    View* OpenViewOfKind(int kind, int value) override
    {
        // Noted before the answer, so a request counts even when no page comes back.
        asked.emplace_back(kind, value);
        return answer ? new SelectorPage(hostApi, 1) : nullptr;
    }

    ModuleAPI& hostApi;
    bool answer = false;
    std::vector<std::pair<int, int>> asked;
};

struct ChainPanelFixture : ::testing::Test
{
    // Order matters: the processor is built on host, module and api are references taken from the
    // processor, and pages refers to host. Members are destroyed in reverse, so host goes last.
    ChainRackHost host;
    std::unique_ptr<ChainProcessor> processor = std::make_unique<ChainProcessor>(host, kChainSlot, LoadData {});
    ChainModule& module = *static_cast<ChainModule*>(processor->GetModule());
    ModuleAPI& api = processor->GetModuleAPI();
    AskedPages pages { host };
    const Sprite panel { 200, 300 };

    ChainPanelFixture() { module.PaintBackground("Chain"); }

    // Takes the mouse by value, so a test can pass the same state to several frames. The list is
    // cleared first, so DrawnWith finds what this frame drew and nothing older.
    void Frame(MouseState mouse)
    {
        api.ClearDrawList();
        module.DrawControls(panel, mouse, pages);
    }
    // The button of a member as the last frame registered it, shrunk as it is drawn.
    Sprite Button(int member)
    {
        // Draws a frame with an idle mouse to have the widgets registered, which makes each call
        // to Button a frame of its own.
        Frame({});
        for (const WidgetRecord& w : api.GetWidgets())
            if (w.parameter == member)
                return w.sprite.ScaledHeight(0.93f);
        // ADD_FAILURE marks the test failed but lets it run on, so a usable sprite still has to be
        // returned.
        ADD_FAILURE() << "no widget for member " << member;
        return panel;
    }
    static MouseState At(const Sprite& s)
    {
        MouseState m;
        m.mx = int(s.xx + s.ww / 2.0f);
        m.my = int(s.yy + s.hh / 2.0f);
        return m;
    }
    const SecretTexture* DrawnWith(const char* text)
    {
        for (const Sprite& s : api.GetDrawList())
            if (const auto* t = dynamic_cast<const SecretTexture*>(s.texture); t != nullptr && t->ContainsText(text))
                return t;
        return nullptr;
    }
};
}

TEST_F(ChainPanelFixture, ButtonsShowTheMembersAndTheHeaderItsLamp)
{
    Frame({});
    EXPECT_NE(DrawnWith("Gain"), nullptr);
    EXPECT_NE(DrawnWith("Reverb"), nullptr) << "a reverb member shows its kind, not its file";
    auto* slotApi = dynamic_cast<SecretModuleAPI*>(&api);
    ASSERT_NE(slotApi, nullptr);
    const SecretTexture* header = slotApi->GetPoolEntry(SecretModuleAPI::kFirstHandedOut); // the module's first
    const std::vector<std::string> light = draw_record_dump::Lines(header->lightList);
    bool lamp = false;
    // rfind from position 0 tests for a prefix: the first numbers of the lamp are fixed, and the
    // rest of the line is left open.
    for (const std::string& line : light)
        lamp = lamp || line.rfind("LevelEllipse 0.860000014 0.180000007", 0) == 0;
    EXPECT_TRUE(lamp) << "the chain's lamp in the header's light layer";

    // A member switched off shows unlit: a different face from a lit one.
    const SecretTexture* on = DrawnWith("Gain");
    const SecretTexture* off = DrawnWith("Reverb");
    ASSERT_TRUE(on != nullptr && off != nullptr);
    // at(0) throws on an empty list, so a face that recorded nothing fails the test instead of
    // reading past the end.
    EXPECT_NE(draw_record_dump::Lines(on->colourList).at(0), draw_record_dump::Lines(off->colourList).at(0));
}

TEST_F(ChainPanelFixture, AClickAsksForTheMembersSelectorPageAndOpensWhatComesBack)
{
    MouseState click = At(Button(1));
    click.click = 1;
    Frame(click);
    ASSERT_EQ(pages.asked.size(), 1u);
    // The page value packs chain and member into one number: 5 x 100 + 1 = 501.
    EXPECT_EQ(pages.asked[0], std::make_pair(ChainModule::kHeaderSelectorPage, kChainSlot * 100 + 1));
    ASSERT_FALSE(host.commands.empty());
    EXPECT_EQ(host.commands.back().kind, 1) << "external plug-in windows close first";
    EXPECT_EQ(pages.GetPendingOpenCount(), 0u) << "nothing opens while no such page is built";

    pages.answer = true;
    Frame(click);
    EXPECT_EQ(pages.GetPendingOpenCount(), 1u);
}

TEST_F(ChainPanelFixture, DraggingAMemberHandsItToTheRackCentredOnThePointer)
{
    const Sprite button = Button(2);
    MouseState drag = At(button);
    drag.pressed = drag.dragging = 1;
    drag.dx = 3;
    drag.dy = 40; // the drag offset moves the handed sprite, not the button under the press
    Frame(drag);
    ASSERT_EQ(host.dragged.size(), 1u);
    EXPECT_EQ(host.dragged[0].first, 9);
    const Sprite& s = host.dragged[0].second;
    EXPECT_NE(s.texture, nullptr);
    EXPECT_NEAR(s.xx + s.ww / 2.0f, float(drag.mx + drag.dx), 0.01f);
    EXPECT_NEAR(s.yy + s.hh / 2.0f, float(drag.my + drag.dy), 0.01f);
    EXPECT_TRUE(pages.asked.empty());
}

TEST_F(ChainPanelFixture, TheColourWheelOpensInTheCornerPicksAndClosesWhenThePointerLeaves)
{
    MouseState corner;
    // 95 % across and 5 % down is the top right corner, and the click there opens the wheel.
    corner.mx = int(panel.xx + panel.ww * 0.95f);
    corner.my = int(panel.yy + panel.hh * 0.05f);
    corner.click = 1;
    Frame(corner);
    // Works out the wheel's place from the panel again. If the panel lays the wheel out
    // differently, this has to follow, or the press below misses the ring.
    const Sprite wheel = panel.ScaledHeightBottom(0.89f).FitAspectTop(1.0f);
    MouseState ring;
    ring.pressed = 1;
    ring.mx = int(wheel.xx + wheel.ww * 0.5f);
    ring.my = int(wheel.yy + wheel.hh * 0.98f); // the bottom of the ring
    const float hueBefore = module.GetHue();
    Frame(ring);
    ASSERT_FALSE(host.colours.empty());
    EXPECT_EQ(host.colours.back().first, kChainSlot);
    const CanvasColor c = module.GetChainColour();
    // The host gets the colour as 0xAARRGGBB, so opaque red is 0xFFFF0000. The casts come before
    // the shifts, since an alpha of 255 shifted by 24 would not fit a signed 32-bit int.
    EXPECT_EQ(host.colours.back().second,
              uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
    EXPECT_NE(module.GetHue(), hueBefore);
    EXPECT_TRUE(pages.asked.empty()) << "the wheel covers the buttons";

    MouseState outside;
    outside.mx = -50;
    Frame(outside);
    const size_t picks = host.colours.size();
    Frame(ring); // closed: the press no longer picks
    EXPECT_EQ(host.colours.size(), picks);
}

TEST_F(ChainPanelFixture, PointerOutsideAnyButtonOrWithoutALayoutChangesNothing)
{
    // The points lie left of and above the panel, inside it near the bottom where there is no
    // button, and far beyond it. Each gets a click and then a drag, in separate frames.
    for (const auto& at : { std::make_pair(-20, -20), std::make_pair(100, 290), std::make_pair(5000, 5000) })
    {
        MouseState m;
        m.mx = at.first;
        m.my = at.second;
        m.click = 1;
        Frame(m);
        m.click = 0;
        m.pressed = m.dragging = 1;
        m.dx = 900;
        Frame(m);
    }
    EXPECT_TRUE(pages.asked.empty());
    EXPECT_TRUE(host.dragged.empty());

    host.withLayout = false;
    module.PaintBackground("Chain");
    // Button still finds a widget here, or it would fail the test: the button is registered
    // without a layout, but a click on it has no member to ask for.
    MouseState click = At(Button(1));
    click.click = 1;
    Frame(click);
    EXPECT_TRUE(pages.asked.empty()) << "without a layout node a click opens nothing";
    EXPECT_EQ(DrawnWith("Gain"), nullptr);
}

TEST(ChainPanelPages, TheAmpExtensionsChainAsksForTheTonalPageAndEveryOtherForTheHeaderPage)
{
    struct Case
    {
        int chainSlot;
        const char* slot3;
        int kind;
    };
    // Both conditions have to hold for the tonal page: the chain is in slot 12 and slot 3 is named
    // Halvard AMP. The other two rows break one condition each.
    const Case cases[] = {
        { 12, "Halvard AMP", ChainModule::kTonalSelectorPage },
        { 12, "Gain", ChainModule::kHeaderSelectorPage },
        { 5, "Halvard AMP", ChainModule::kHeaderSelectorPage },
    };
    for (const Case& c : cases)
    {
        ChainRackHost host;
        // Replaces the row the host was built with by one for this chain; module 7 keeps its
        // record from the constructor.
        host.root.ClearChildren();
        RackLayoutNode& chain = host.root.InsertChild(0);
        for (int id : { c.chainSlot, 7 })
            chain.InsertChild(chain.GetNumChildren()).SetValue(id);
        host.Name(c.chainSlot, "Chain");
        host.Name(3, c.slot3);
        ChainProcessor processor(host, c.chainSlot, LoadData {});
        auto& module = *static_cast<ChainModule*>(processor.GetModule());
        ModuleAPI& api = processor.GetModuleAPI();
        AskedPages pages { host };
        const Sprite panel { 200, 300 };
        module.PaintBackground("Chain");
        MouseState none;
        module.DrawControls(panel, none, pages);
        // The idle frame before this registers the widgets. With no match the button stays the
        // whole panel and the click lands in its middle.
        Sprite button = panel;
        for (const WidgetRecord& w : api.GetWidgets())
            if (w.parameter == 1)
                button = w.sprite.ScaledHeight(0.93f);
        MouseState click;
        click.mx = int(button.xx + button.ww / 2.0f);
        click.my = int(button.yy + button.hh / 2.0f);
        click.click = 1;
        api.ClearDrawList();
        module.DrawControls(panel, click, pages);
        ASSERT_EQ(pages.asked.size(), 1u) << c.chainSlot << " " << c.slot3;
        // The expected value is 1201 for slot 12 and 501 for slot 5.
        EXPECT_EQ(pages.asked[0], std::make_pair(c.kind, c.chainSlot * 100 + 1));
        ASSERT_FALSE(host.commands.empty());
        EXPECT_EQ(host.commands.front().kind, 1);
        EXPECT_EQ(host.commands.front().text, "");
    }
}
