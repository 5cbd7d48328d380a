#include "modules/midi/MIDIOutputModule.h"

#include "engine/SignalBuffer.h"
#include "engine/MidiOutputRouteManager.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/midi/MidiPortSystem.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"
#include "ui/patches/SlotMachineSelectorView.h"

#include <algorithm>

namespace
{
bool StartsWith(const juce::String& s, const char* prefix)
{
    return s.startsWith(prefix);
}

// Ports of our own product family, and the system's built-in synthesizer, are never offered.
bool IsOffered(const juce::String& name)
{
    for (const char* p : { "Microsoft ", "Strandel", "Grumbel", "Fiorel", "Corvane", "Tessaly" })
        if (StartsWith(name, p))
            return false;
    return true;
}

bool IsOwnPort(const juce::String& name)
{
    return name.contains("Strandel") || name.contains("Grumbel") || name.contains("Corvane");
}

// Loopback drivers that a standalone program sends to by default.
bool IsDefaultPort(const std::string& name)
{
    const juce::String n(name);
    return n.startsWith("LoopBe") || n.startsWith("LoopMidi ");
}

// The reel comes to rest and shows the selected item again when it is next drawn.
void StopScrolling(VoderirModule::SlotMachineSelector& selector)
{
    selector.scroller.speed = 0.0;
    selector.scroller.active = false;
    selector.initialised = false;
}

void Silence(SignalBuffer& audio)
{
    if (audio.kind == Empty)
        return;
    StereoBlock* s = audio.AsStereo();
    std::fill(std::begin(s->left), std::end(s->left), 0.0f);
    std::fill(std::begin(s->right), std::end(s->right), 0.0f);
}
}

MIDIOutputModule::MIDIOutputModule(ModuleAPI& moduleApi, VoderirEngine& e, const LoadData& data)
    : MIDIOutputModule(moduleApi, e, data, MidiPortSystem::System())
{
}

MIDIOutputModule::MIDIOutputModule(ModuleAPI& moduleApi, VoderirEngine& e, const LoadData& data,
                                   MidiPortSystem& ports)
    : ExternalVSTModule(moduleApi, nullptr, 0, 0, true, true, data), engine(e), system(ports)
{
    programFace = nullptr; // no programs without a plug-in
    trackCaption = api.CreateTexture(1);
    portFace = api.CreateTexture(1);
    const int kind = api.GetHostInfo().hostKind;
    if (kind != HostInfo::standalone && kind != HostInfo::audioUnit && kind != HostInfo::audioUnitV3)
        return;
    hasPortList = true;
    RefreshOutputDevices();
    for (const std::string& name : PortNames())
        if (IsDefaultPort(name))
        {
            SelectPort(name);
            break;
        }
    refresher.startTimer(MidiOutputRouteManager::refreshPeriodMs);
    portSelector = std::make_unique<DeviceSelector>(*this);
}

MIDIOutputModule::~MIDIOutputModule()
{
    portSelector.reset();
    refresher.stopTimer();
    // The audio thread no longer runs this module.
    current.store(nullptr);
    retired.clear();
    owned.reset();
}

void MIDIOutputModule::RefreshOutputDevices()
{
    std::vector<std::string> names { kNoOutput };
    for (const auto& port : system.AvailableOutputs())
        if (IsOffered(port.name))
            names.push_back(port.name.toStdString());
    const std::lock_guard<std::mutex> l(namesLock);
    portNames = std::move(names);
}

std::vector<std::string> MIDIOutputModule::PortNames() const
{
    const std::lock_guard<std::mutex> l(namesLock);
    return portNames;
}

std::string MIDIOutputModule::SelectedPort() const
{
    const std::lock_guard<std::mutex> l(namesLock);
    return selected;
}

void MIDIOutputModule::SelectPort(const std::string& name)
{
    {
        const std::lock_guard<std::mutex> l(namesLock);
        selected = name;
    }
    OpenSelectedDevice();
}

void MIDIOutputModule::OpenSelectedDevice()
{
    auto next = std::make_unique<OpenPorts>();
    const std::string wanted = SelectedPort();
    if (wanted != kNoOutput)
        for (const auto& port : system.AvailableOutputs())
        {
            if (IsOwnPort(port.name) || port.name.toStdString() != wanted)
                continue;
            auto opened = system.Open(port);
            if (opened != nullptr && !opened->Name().empty())
            {
                api.Log("Opening MIDI controller: " + opened->Name(), true);
                next->ports.push_back(std::move(opened));
            }
        }
    Publish(std::move(next));
    if (portSelector != nullptr)
        StopScrolling(*portSelector);
}

void MIDIOutputModule::Publish(std::unique_ptr<OpenPorts> next)
{
    OpenPorts* fresh = next.get();
    if (owned != nullptr)
        retired.push_back(std::move(owned));
    owned = std::move(next);
    current.store(fresh->ports.empty() ? nullptr : fresh);
    ReleaseRetired();
}

void MIDIOutputModule::ReleaseRetired()
{
    // A retired list closes only once the audio thread is not inside it; the rest waits for the
    // next change or the module's end.
    OpenPorts* busy = inUse.load();
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [busy](const std::unique_ptr<OpenPorts>& l) { return l.get() != busy; }),
                  retired.end());
}

std::vector<std::string> MIDIOutputModule::OpenPortNames() const
{
    std::vector<std::string> names;
    if (const OpenPorts* l = current.load())
        for (const auto& p : l->ports)
            names.push_back(p->Name());
    return names;
}

void MIDIOutputModule::DeliverMIDI(SignalBuffer& audio, const VoderirFrame&, const juce::MidiBuffer& in,
                                   juce::MidiBuffer&)
{
    activity.store(!in.isEmpty(), std::memory_order_relaxed);
    OpenPorts* ports = nullptr;
    do
    {
        ports = current.load();
        inUse.store(ports);
    } while (ports != current.load());

    if (ports != nullptr)
        for (const auto& port : ports->ports)
            port->SendNow(in);
    else
        engine.SendMidiBuffer(in);
    inUse.store(nullptr);
    Silence(audio);
}

// ---- the panel ------------------------------------------------------------------------------

float MIDIOutputModule::DeviceSelector::Meter(const Sprite& parent, const MouseState& mouse)
{
    const bool over = mouse.Over(parent);
    const int count = GetNumItems();
    if (over && count != cachedCount)
    {
        cachedCount = count;
        StopScrolling(*this);
    }
    return module.Activity() || over ? 1.0f : 0.0f;
}

std::string MIDIOutputModule::DeviceSelector::GetItemName(int i)
{
    const auto names = module.PortNames();
    return i >= 0 && i < int(names.size()) ? names[size_t(i)] : std::string {};
}

bool MIDIOutputModule::DeviceSelector::OnClicked()
{
    module.openListRequest.store(true);
    return true;
}

void MIDIOutputModule::DeviceSelector::DoAction(int i)
{
    const auto names = module.PortNames();
    if (i >= 0 && i < int(names.size()))
        module.SelectPort(names[size_t(i)]);
}

int MIDIOutputModule::DeviceSelector::SelectedIndex()
{
    const auto names = module.PortNames();
    const std::string chosen = module.SelectedPort();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == chosen)
            return int(i);
    return 0;
}

void MIDIOutputModule::PaintBackground(const std::string& title)
{
    ExternalVSTModule::PaintBackground(title);
    if (trackCaption == nullptr)
        return;
    trackCaption->Clear();
    trackCaption->DrawDisplayPanel(Style(), false);
    const int kind = api.GetHostInfo().hostKind;
    if (kind == HostInfo::vst || kind == HostInfo::vst3)
        trackCaption->DrawText(kToTrack, Bounds { 0.05f, 0.25f, 0.9f, 0.5f }, 1.0f, 2, 0);
}

void MIDIOutputModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    ExternalVSTModule::DrawControls(parent, mouse, page);
    const Sprite narrowed = MakeSprite(parent, Bounds { 0.01f, 0.0f, 0.98f, 1.0f });
    const Sprite band = MakeSprite(narrowed, Bounds { 0.26f, 0.11f, 0.48f, 0.21f });
    if (portSelector != nullptr)
        portSelector->DrawSelector(api, band, portFace, mouse, Style(), -1);
    else
        DrawSprite(band, trackCaption, Activity() ? 1.0f : 0.0f);
    if (openListRequest.exchange(false) && portSelector != nullptr)
        page.OpenView(new SlotMachineSelectorView(api, *portSelector, false));
}
