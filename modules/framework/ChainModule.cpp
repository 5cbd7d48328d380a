/*
 * Passes a frame and its audio through, dropping the voices and silencing the audio while the
 * enable parameter is below 0.5, and draws a panel with buttons for the members of its rack node.
 * The audio calls read the processing table, the panel the edit table. ProcessFrame copies the
 * input into the module's own frame, which ProcessAudio returns afterwards. PaintBackground looks
 * up the layout node and child offset that DrawControls then uses for labels, clicks and drags, so
 * it has to run again after the rack tree changes.
 */
#include "modules/framework/ChainModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/RackLayoutNode.h"
#include "engine/SignalBuffer.h"
#include "engine/SlotInfo.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/Paths.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int kTrackerSlotLimit = 21; // chains below this slot show six children
constexpr int kMasterSlot = 27;
constexpr int kAmpSlot = 3;
constexpr size_t kControllerCapacity = 1024; // the audio system's limit of controller changes per frame
constexpr int kTonalChainSlot = 12; // the amp extension's tonal chain

// Packs alpha into the top byte: a 255, r 255, g 128, b 0 gives 0xFFFF8000.
uint32_t ArgbOf(CanvasColor c)
{
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

void Zero(float* samples, int n) noexcept { std::memset(samples, 0, sizeof(float) * size_t(n)); }

// A colour component written as 0..1 and read back as trunc(x * 255).
uint8_t ReadComponent(const TreeTextNode& node)
{
    if (node.GetNumChildren() != 1)
        return 0;
    const char* text = node.GetChild(0)->name.c_str();
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    // Text that is not a number, NaN and values outside 0..1 all read as 0; 0.5 reads as 127.
    if (end == text || !std::isfinite(x) || x < 0.0 || x > 1.0)
        return 0;
    return uint8_t(int(x * 255.0));
}
}

// One counter shared by all chains, so each new chain takes its hue a step on from the previous
// one.
float& ChainModule::HueCounter() noexcept
{
    static float counter = 0.15f;
    return counter;
}

ChainModule::ChainModule(ModuleAPI& moduleApi, VoderirEngine*, const LoadData& state)
    : VoderirModule(moduleApi, 2)
{
    // Room for every controller change a frame carries, so copying the frame on the audio thread
    // never allocates.
    own.controllers.reserve(kControllerCapacity);
    wheelTexture = api.CreateTexture(2);
    // Steps back by about 0.175 and wraps to stay within -0.5..0.5: from 0.15 the hues run -0.025,
    // -0.201, -0.376, and then -0.552 becomes 0.448.
    hue = HueCounter() - 10.0f / 57.0f;
    if (hue < -0.5f)
        hue += 1.0f;
    HueCounter() = hue;
    chainColour = CanvasColor::FromHSV(hue, 0.45f, 0.45f, 1.0f);
    if (modulations != nullptr)
        modulations[kEnable].SetValue(1.0);
    childCount = api.GetHost() < kTrackerSlotLimit ? 6 : 4;
    const int own = api.GetHost();
    for (int i = 0; i < kMaxChildren; ++i)
    {
        childTextures[i] = api.CreateTexture(1);
        // A placeholder that differs even from the empty name of a vacant place, so the first
        // UpdateChildButtons draws every button in use.
        childNames[i] = "?";
        childOff[i] = true;
        secondFlags[i] = false;
        api.SetParameterFlags(own, i + 1, 8);
    }
    api.SetParameterFlags(own, kEnable, 4);
    api.SetParameterFlags(own, kInput, 1);
    // Comes last, so that restored values replace the defaults set above instead of being
    // overwritten by them.
    RestoreState(state);
}

bool ChainModule::Save(ByteBuffer& writer, FileTree*)
{
    WriteParameter(writer, "enable", kEnable);
    // The input is written only while it is a cable; a state without the entry leaves it as it was
    // on loading.
    if (modulations != nullptr && modulations[kInput].IsCable())
        WriteParameter(writer, "input", kInput);
    writer.AppendChars("color :\n");
    writer.AppendChars("{\n");
    writer.AppendKeyFloat("red : ", chainColour.r / 255.0, true);
    writer.AppendKeyFloat("green : ", chainColour.g / 255.0, true);
    writer.AppendKeyFloat("blue : ", chainColour.b / 255.0, true);
    writer.AppendChars("}\n");
    return true;
}

bool ChainModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain;
    for (const auto& child : data.tree->children)
    {
        if (child->name == "input")
            ReadParameter(*child, kInput, plain);
        else if (child->name == "enable")
            ReadParameter(*child, kEnable, plain);
        else if (child->name == "color" && child->GetNumChildren() > 0)
            for (const auto& c : child->children)
            {
                // A component that is absent keeps its present value, while one that is present
                // but unreadable becomes 0. Alpha is not part of the saved colour.
                if (c->name == "red")
                    chainColour.r = ReadComponent(*c);
                else if (c->name == "green")
                    chainColour.g = ReadComponent(*c);
                else if (c->name == "blue")
                    chainColour.b = ReadComponent(*c);
            }
    }
    return true;
}

bool ChainModule::IsSwitchedOff() { return modulations != nullptr && modulations[kEnable].Value() < 0.5; }

void ChainModule::SetSampleRate(bool, int rate, int) { sampleRate = rate; }

const VoderirFrame* ChainModule::ProcessFrame(const VoderirFrame* input)
{
    // Without input, the frame of the previous call is used again. Clearing the voices below
    // affects this copy and never the caller's frame.
    if (input != nullptr)
        own = *input;
    if (processModulations != nullptr && processModulations[kEnable].Value() < 0.5)
        own.voices.numVoices = 0;
    return &own;
}

const VoderirFrame* ChainModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame*)
{
    // The audio side reads the processing table: the edit table may be changing under the panel.
    if (processModulations != nullptr && processModulations[kEnable].Value() < 0.5)
        Silence(audio);
    return &own;
}

void ChainModule::Silence(SignalBuffer& audio) noexcept
{
    // The kind decides how the payload is cast, so the two must agree. The full block capacity is
    // cleared, not just the part in use.
    if (audio.payload == nullptr)
        return;
    switch (audio.kind)
    {
        case Mono: Zero(static_cast<MonoBlock*>(audio.payload)->samples, kMaxSignalSamples); break;
        case Stereo:
        {
            auto* s = static_cast<StereoBlock*>(audio.payload);
            Zero(s->left, kMaxSignalSamples);
            Zero(s->right, kMaxSignalSamples);
            break;
        }
        case Vector:
        {
            auto* v = static_cast<VectorBlock*>(audio.payload);
            Zero(&v->groupA[0][0], 4 * kMaxSignalSamples);
            Zero(&v->groupB[0][0], 4 * kMaxSignalSamples);
            break;
        }
        case Lanes:
            for (auto& b : static_cast<LaneBlock*>(audio.payload)->blocks)
            {
                Zero(b.left, kMaxSignalSamples);
                Zero(b.right, kMaxSignalSamples);
            }
            break;
        case Reserved: Zero(static_cast<float*>(audio.payload), 16); break;
        case Spectral: Zero(&static_cast<SpectralBlock*>(audio.payload)->lanes[0][0], 4 * kMaxSignalSamples); break;
        default: break;
    }
}

void ChainModule::DrawParameter(int i, Texture* tex, bool focused)
{
    // Child buttons use the member index as parameter index: with six buttons, offset 1 gives 1..6
    // and offset 2 gives 2..7.
    if (i >= 1 && i <= 7)
        return; // the child buttons have textures of their own
    VoderirModule::DrawParameter(i, tex, focused);
}

PanelAppearance ChainModule::Apperance()
{
    PanelAppearance a;
    a.width = 2.0f;
    a.switchStyle = 2;
    a.colour = chainColour;
    return a;
}

std::string ChainModule::Title(int slot, const std::string& slot3Name)
{
    if (slot3Name == "Halvard AMP")
    {
        // These titles depend on which slot the chain sits in, and apply only while slot 3 holds
        // "Halvard AMP".
        switch (slot)
        {
            case 5: return "TRANSIENT";
            case 12: return "HALVARD AMP";
            case kMasterSlot: return "MASTER";
            default: return "SYNTH";
        }
    }
    return slot == kMasterSlot ? "MASTER" : "CHAIN";
}

std::string ChainModule::ChildLabel(const std::string& name)
{
    namespace paths = strandel::paths;
    if (paths::IsAbsolutePath(name))
        return std::string(paths::FileNameWithoutExtension(name));
    if (name.rfind("Cabinet:", 0) == 0)
        return "Cabinet";
    if (name.rfind("Reverb:", 0) == 0)
        return "Reverb";
    if (name.rfind("Backing:", 0) == 0)
    {
        // Skips the 8 characters of "Backing:"; a remainder that is not an absolute path gets the
        // general label.
        const std::string rest = name.substr(8);
        return paths::IsAbsolutePath(rest) ? std::string(paths::FileNameWithoutExtension(rest)) : "Backing Track";
    }
    // Keeps the end of a long name: 40 characters become "... " plus the last 26, 30 in all.
    if (name.size() > 30)
        return "... " + name.substr(name.size() - 26);
    return name;
}

void ChainModule::PaintBackground(const std::string&)
{
    const int own = api.GetHost();
    auto* root = api.GetChainTree();
    const SlotInfo* ownInfo = api.GetSlotInfo(own);
    layoutNode = ownInfo != nullptr ? RackLayoutNode::FindParentOf(root, ownInfo->hostId.load()) : nullptr;
    // The buttons start at child 1 of the node, or at child 2 when child 1 is itself a "Chain".
    childOffset = 1;
    if (layoutNode != nullptr && layoutNode->GetNumChildren() >= 2)
        if (const SlotInfo* second = api.FindSlotInfo(layoutNode->GetChild(1)->GetValue()))
            if (second->name == "Chain")
                childOffset = 2;
    const SlotInfo* amp = api.GetSlotInfo(kAmpSlot);
    VoderirModule::PaintBackground(Title(own, amp != nullptr ? amp->name : std::string()));
    // The chain's lamp in the header's light layer; the flat style rings it in its colour layer.
    if (headerTexture != nullptr)
    {
        headerTexture->GetList(2).LevelEllipse(0.86f, 0.18f, 0.06f, 0.14f, 1.0f);
        if (Style().flat)
            headerTexture->GetList(0).ColouredEllipse(0.86f, 0.18f, 0.06f, 0.14f, 0.01f, ColorGrey(0.2f));
    }
    // Resets the remembered labels, so the next UpdateChildButtons redraws the buttons.
    for (int i = 0; i < kMaxChildren; ++i)
    {
        childNames[i] = "?";
        childOff[i] = true;
    }
}

void ChainModule::UpdateChildButtons()
{
    for (int i = 0; i < childCount; ++i)
    {
        std::string name;
        bool off = true;
        const auto* member = layoutNode != nullptr ? layoutNode->GetChild(i + childOffset) : nullptr;
        if (member != nullptr && member->GetValue() != 0)
            if (const SlotInfo* info = api.FindSlotInfo(member->GetValue()))
            {
                name = info->name;
                off = api.IsHostSwitchedOff(info->slotIndex.load());
            }
        // Textures are redrawn only when the name or the on/off state has changed, since this runs
        // with each drawing of the panel.
        if (name == childNames[i] && off == childOff[i])
            continue;
        childNames[i] = name;
        childOff[i] = off;
        if (Texture* t = childTextures[i])
        {
            t->Clear();
            t->DrawLabelButton(ChildLabel(name), !off, Style(), 1, 0);
        }
    }
}

void ChainModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    // Has to precede DrawChildButtons, which draws the textures refreshed here.
    UpdateChildButtons();
    lamp = IsSwitchedOff() ? 0.0f : 1.0f;
    const Sprite power = MakeSprite(parent, Bounds { 0.2f, 0.705f, 0.6f, 0.29f });
    DrawSwitch(power, parameterTextures[kEnable], kEnable, lamp, ' ', mouse);
    api.RegisterWidget(api.GetHost(), kEnable, power);
    DrawChildButtons(parent, mouse, page);
    DrawColourWheel(parent, mouse);
}

void ChainModule::DrawChildButtons(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    const float a = parent.Aspect();
    const Sprite area = parent.ScaledWidth(0.92f).SliceY(0.125f, 0.61f);
    for (int i = 0; i < childCount; ++i)
    {
        const int member = i + childOffset;
        // A narrow panel stacks the buttons in one column; a wider one fills two columns of three,
        // so i = 4 lands in row 1, column 1.
        Sprite button = a < 0.8f ? area.Row(i, 6.5f) : area.Row(i % 3, 3.5f).Column(i / 3, 2);
        api.RegisterWidget(api.GetHost(), member, button);
        button = button.ScaledHeight(0.93f);
        const bool over = mouse.Over(button);
        // While the colour wheel is open it lies over the buttons, so they take neither clicks nor
        // drags.
        if (over && mouse.Click() && !pickerOpen)
        {
            api.RunCommand(0, 1, std::string()); // external plug-in windows close first
            if (layoutNode != nullptr)
                OpenPluginBrowser(layoutNode, member, page);
        }
        else if (over && mouse.IsDragging(true) && !pickerOpen && layoutNode != nullptr)
        {
            const RackLayoutNode* node = layoutNode->GetChild(member);
            const SlotInfo* info = node != nullptr && node->GetValue() != 0 ? api.FindSlotInfo(node->GetValue()) : nullptr;
            if (info != nullptr && !info->name.empty())
            {
                Sprite dragged = button;
                // Centres the dragged copy on the pointer: at 100 + 20 with a width of 40, its
                // left edge is at 100.
                dragged.xx = float(mouse.mx + mouse.dx) - button.ww / 2.0f;
                dragged.yy = float(mouse.my + mouse.dy) - button.hh / 2.0f;
                dragged.texture = childTextures[i];
                api.SetDraggedModule(int(info->hostId.load()), dragged);
            }
        }
        DrawSprite(button, childTextures[i], over ? 1.0f : 0.0f);
    }
}

void ChainModule::DrawColourWheel(const Sprite& parent, MouseState& mouse)
{
    // Moving the pointer off the panel closes the wheel; a click in the top right corner opens it.
    if (!mouse.Over(parent))
    {
        pickerOpen = false;
        return;
    }
    if (!pickerOpen && mouse.Click() && mouse.Over(parent.ScaledHeightTop(0.1f).ScaledWidthRight(0.2f)))
    {
        pickerOpen = true;
        if (wheelTexture != nullptr)
            wheelTexture->DrawColourWheel(hue, saturation, value);
    }
    if (!pickerOpen)
        return;
    const Sprite wheel = parent.ScaledHeightBottom(0.89f).FitAspectTop(1.0f);
    DrawSprite(wheel, wheelTexture);
    CanvasColor picked = chainColour;
    chainColour = ColourWheelPick(wheel, picked, wheelTexture, mouse, hue, saturation, value);
    api.SetHostColor(api.GetHost(), ArgbOf(chainColour));
}

void ChainModule::OpenPluginBrowser(RackLayoutNode*, int index, RenderComponent& page)
{
    const int own = api.GetHost();
    const SlotInfo* amp = api.GetSlotInfo(kAmpSlot);
    const bool tonal = own == kTonalChainSlot && amp != nullptr && amp->name == "Halvard AMP";
    // Packs slot and child into one number: slot 12, child 3 gives 1203, which stays unambiguous
    // while the index is below 100.
    if (View* view = page.OpenViewOfKind(tonal ? kTonalSelectorPage : kHeaderSelectorPage, own * 100 + index))
        page.OpenView(view);
}
