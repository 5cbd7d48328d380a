#include "modules/midi/MidiInputModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/MidiOutputRouteManager.h"
#include "modules/framework/ModuleAPI.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"
#include "ui/patches/SlotMachineSelectorView.h"

#include <thread>
#include <algorithm>
#include <cstdio>

namespace
{
const char* const kFamily[] = { "Strandel", "Grumbel", "Fiorel", "Corvane", "Tessaly" };
const char* const kLatchItems[] = { " - ", "INVERT", "LATCH" };
}

bool MidiInputModule::IsFamilyPort(const juce::String& name)
{
    for (const char* p : kFamily)
        if (name.startsWithIgnoreCase(p))
            return true;
    return false;
}

std::string MidiInputModule::CCSelector::GetItemName(int i)
{
    if (i <= 0 || i > 127)
        return i == 0 ? "LEARN CC" : "";
    char text[12];
    std::snprintf(text, sizeof text, "CC %03d", i);
    return text;
}

bool MidiInputModule::CCSelector::OnClicked()
{
    module.openRequest.store(index);
    return true;
}

void MidiInputModule::CCSelector::DoAction(int i)
{
    if (i < 0 || i > 127)
        return;
    const int p = module.ParameterOf(index);
    if (p < 0)
    {
        module.SetPatchController(index, i);
        return;
    }
    ModulationDesc* table = module.GetModulations();
    if (table == nullptr)
        return;
    if (i == 0)
    {
        table[p] = ModulationDesc(ModulationDesc::ZERO);
        return;
    }
    const int mode = MidiControllerInput::Follows(table[p]) ? table[p].controllerMode : 0;
    table[p] = module.input.Describe(i, mode);
}

int MidiInputModule::CCSelector::SelectedIndex()
{
    const int p = module.ParameterOf(index);
    if (p < 0)
        return module.PatchController(index);
    const ModulationDesc* table = module.GetModulations();
    return table != nullptr && MidiControllerInput::Follows(table[p]) ? table[p].controllerNumber : 0;
}

std::string MidiInputModule::LatchSelector::GetItemName(int i)
{
    return i >= 0 && i < 3 ? kLatchItems[i] : "";
}

void MidiInputModule::LatchSelector::DoAction(int i)
{
    const int p = module.ParameterOf(index);
    ModulationDesc* table = module.GetModulations();
    if (p < 0 || table == nullptr || i < 0 || i > 2 || !MidiControllerInput::Follows(table[p]))
        return;
    table[p] = module.input.Describe(table[p].controllerNumber, i);
}

int MidiInputModule::LatchSelector::SelectedIndex()
{
    const int p = module.ParameterOf(index);
    const ModulationDesc* table = module.GetModulations();
    if (p < 0 || table == nullptr || !MidiControllerInput::Follows(table[p]))
        return 0;
    const int mode = table[p].controllerMode;
    return mode >= 0 && mode < 3 ? mode : 0;
}

int MidiInputModule::DeviceSelector::GetNumItems()
{
    return int(module.DeviceNames().size());
}

std::string MidiInputModule::DeviceSelector::GetItemName(int i)
{
    const auto list = module.DeviceNames();
    return i >= 0 && i < int(list.size()) ? list[size_t(i)] : "";
}

void MidiInputModule::DeviceSelector::DoAction(int i)
{
    const auto list = module.DeviceNames();
    if (i >= 0 && i < int(list.size()))
        module.ChooseDevice(list[size_t(i)]);
}

int MidiInputModule::DeviceSelector::SelectedIndex()
{
    const auto list = module.DeviceNames();
    const auto it = std::find(list.begin(), list.end(), module.ChosenDevice());
    return it == list.end() ? 0 : int(it - list.begin());
}

float MidiInputModule::DeviceSelector::Meter(const Sprite& parent, const MouseState& mouse)
{
    const float over = SlotMachineSelector::Meter(parent, mouse);
    if (over > 0.0f)
    {
        const int size = GetNumItems();
        if (size != seenSize)
        {
            seenSize = size;
            scroller = Scroller {};
            initialised = false;
        }
    }
    return over;
}

MidiInputModule::MidiInputModule(ModuleAPI& moduleApi, MidiPortSystem& portSystem)
    : VoderirModule(moduleApi, 2), ports(portSystem)
{
    for (int i = 0; i < kSelectors; ++i)
    {
        ccSelectors.push_back(std::make_unique<CCSelector>(*this, i));
        latchSelectors.push_back(std::make_unique<LatchSelector>(*this, i));
        ccTextures[i] = api.CreateTexture(1);
        latchTextures[i] = api.CreateTexture(1);
    }
    deviceTexture = api.CreateTexture(1);
}

MidiInputModule::~MidiInputModule()
{
    timer.stopTimer();
    ClosePorts();
}

void MidiInputModule::ClosePorts()
{
    portsClosed.store(true);
    std::vector<std::unique_ptr<MidiInputPort>> closing;
    {
        const std::lock_guard<std::mutex> l(inputsLock);
        closing.swap(opened);
    }
    closing.clear(); // each port stops calling back here
    // A callback that began before the flag was raised may still run on a port's own thread.
    while (callbacksRunning.load() != 0)
        std::this_thread::yield();
}

void MidiInputModule::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    callbacksRunning.fetch_add(1);
    if (!portsClosed.load())
        HandleInput(source != nullptr ? source->getName() : juce::String(), message);
    callbacksRunning.fetch_sub(1);
}

void MidiInputModule::SetDefaultAssignments()
{
    if (modulations == nullptr)
        return;
    for (int p = 0; p < MidiControllerInput::kParameters; ++p)
    {
        modulations[p] = input.Describe(p == 0 ? 64 : p, MidiControllerInput::plain);
        api.SetParameterFlags(0, p, 2);
    }
}

std::string MidiInputModule::StorableDeviceName() const
{
    const std::string name = ChosenDevice();
    for (const char c : name)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20)
            return {};
    return name;
}

std::vector<std::string> MidiInputModule::DeviceNames() const
{
    const std::lock_guard<std::mutex> l(namesLock);
    return names;
}

std::string MidiInputModule::ChosenDevice() const
{
    const std::lock_guard<std::mutex> l(namesLock);
    return chosen;
}

void MidiInputModule::ChooseDevice(const std::string& name)
{
    {
        const std::lock_guard<std::mutex> l(namesLock);
        chosen = name;
    }
    OpenInputs();
}

void MidiInputModule::RefreshDeviceList()
{
    std::vector<std::string> list { kNoDevice };
    std::vector<std::string> seen;
    for (const auto& port : ports.AvailableInputs())
    {
        seen.push_back(port.name.toStdString());
        if (!IsFamilyPort(port.name))
            list.push_back(port.name.toStdString());
    }
    list.push_back(kAnyDevice);
    const std::lock_guard<std::mutex> l(namesLock);
    names = std::move(list);
    lastPorts = std::move(seen);
    if (!timer.isTimerRunning())
        timer.startTimer(MidiOutputRouteManager::refreshPeriodMs);
}

void MidiInputModule::CheckDeviceList()
{
    std::vector<std::string> now;
    for (const auto& port : ports.AvailableInputs())
        now.push_back(port.name.toStdString());
    {
        const std::lock_guard<std::mutex> l(namesLock);
        if (now == lastPorts)
            return;
    }
    if (ChosenDevice() == kAnyDevice)
        OpenInputs();
    RefreshDeviceList();
}

bool MidiInputModule::MayOpen(const std::string& wanted, const std::string& port) const
{
    const juce::String name(port);
    if (wanted == kAnyDevice)
        return !IsFamilyPort(name);
    return port == wanted && !name.contains("Strandel") && !name.contains("Grumbel") && !name.contains("Fiorel");
}

void MidiInputModule::OpenInputs()
{
    const std::string wanted = ChosenDevice();
    std::vector<std::unique_ptr<MidiInputPort>> next;
    {
        const std::lock_guard<std::mutex> l(inputsLock);
        opened.clear();
    }
    if (!wanted.empty() && wanted != kNoDevice)
        for (const auto& port : ports.AvailableInputs())
        {
            if (!MayOpen(wanted, port.name.toStdString()))
                continue;
            auto in = ports.OpenInput(port, *this);
            if (in == nullptr || in->Name().empty())
                continue;
            api.Log("Opening MIDI controller: " + in->Name(), true);
            in->Start();
            next.push_back(std::move(in));
        }
    const std::lock_guard<std::mutex> l(inputsLock);
    opened = std::move(next);
    deviceSelector.currentlyDrawnIndex = -1;
}

std::vector<std::string> MidiInputModule::OpenInputNames() const
{
    std::vector<std::string> list;
    auto& self = const_cast<MidiInputModule&>(*this);
    const std::lock_guard<std::mutex> l(self.inputsLock);
    for (const auto& in : opened)
        list.push_back(in->Name());
    return list;
}

void MidiInputModule::PostProcess(const VoderirFrame*)
{
    input.MoveLearned([this](int parameter, const ModulationDesc& descriptor) {
        return api.PostAudioEdit(api.GetHost(), parameter, descriptor);
    });
}

void MidiInputModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (tex == nullptr)
        return;
    const ParameterFace face = DescribeParameter(i, focused);
    tex->DrawKnobLabel(face.focused ? 1 : 0, false, Style(), face.caption.c_str());
}

void MidiInputModule::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
}

void MidiInputModule::WriteParameterBlocks(ByteBuffer& writer, int count)
{
    if (modulations == nullptr)
        return;
    for (int p = 0; p < count; ++p)
    {
        const ModulationDesc& d = modulations[p];
        // A parameter showing "LEARN CC" keeps its place as controller 0: blocks are read by order.
        const bool follows = MidiControllerInput::Follows(d);
        writer.AppendString(("cc" + std::to_string(p + 1) + " : Modulation\n").c_str());
        writer.AppendString("{\n");
        writer.AppendKeyInt("cc : ", follows ? d.controllerNumber : 0, true);
        if (follows && d.controllerMode > 0)
            writer.AppendKeyInt("latch : ", d.controllerMode, true);
        writer.AppendString("}\n");
    }
}

void MidiInputModule::ReadParameterBlock(const TreeTextNode& node, int k)
{
    if (modulations == nullptr || k < 0 || k >= MidiControllerInput::kParameters)
        return;
    const int number = node.GetInt("cc", k);
    if (number == 0 && node.FindChild("cc") != nullptr)
    {
        modulations[k] = ModulationDesc(ModulationDesc::ZERO); // learning when saved
        return;
    }
    if (number < 1 || number > 127)
        return;
    const int mode = node.GetInt("latch", 0);
    ModulationDesc d = input.Describe(number, mode == MidiControllerInput::latched ? mode : 0);
    d.controllerMode = mode;
    modulations[k] = d;
}

void MidiInputModule::DrawKnobFor(const Sprite& parent, MouseState& mouse, int parameter, Bounds bounds)
{
    if (modulations == nullptr || !MidiControllerInput::Follows(modulations[parameter]))
        return;
    DrawKnob(parent, mouse, parameter, bounds, float(modulations[parameter].Value()));
}

void MidiInputModule::DrawRow(const Sprite& parent, MouseState& mouse, int selector, float top, float height,
                              bool withLatch, bool besideCaption)
{
    const float ccWidth = withLatch || besideCaption ? 0.36f : 0.72f;
    CC(selector).DrawSelector(api, MakeSprite(parent, Bounds { 0.03f, top, ccWidth, height }), ccTextures[selector],
                              mouse, Style(), -1);
    if (withLatch)
        Latch(selector).DrawSelector(api, MakeSprite(parent, Bounds { 0.41f, top, 0.34f, height }),
                                     latchTextures[selector], mouse, Style(), -1);
}

void MidiInputModule::DrawDeviceSelector(const Sprite& parent, MouseState& mouse, Bounds bounds)
{
    deviceSelector.DrawSelector(api, MakeSprite(parent, bounds), deviceTexture, mouse, Style(), -1);
}

void MidiInputModule::OpenRequestedList(RenderComponent& page)
{
    const int request = openRequest.exchange(-1);
    if (request >= 0 && request < kSelectors)
        page.OpenView(new SlotMachineSelectorView(api, CC(request), false));
}
