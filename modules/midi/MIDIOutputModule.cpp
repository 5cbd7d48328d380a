/*
 * Sends each block's MIDI either to the engine or to output ports the user picks. SelectPort opens
 * the ports on the calling thread, and Publish hands them to the sender thread under a lock.
 * DeliverMIDI writes messages to a queue, raises queued and wakes SendLoop, which sends them and
 * raises sent to match. The port list, queue and sender exist only in a standalone program or an
 * Audio Unit; other hosts get the engine route and a caption instead of a selector.
 */
#include "modules/midi/MIDIOutputModule.h"

#include "engine/AudioNoticeCodes.h"
#include "engine/MidiMessageFifo.h"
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
#include <chrono>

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

// Looks anywhere in the name, not just at its start as IsOffered does. OpenSelectedDevice skips a
// port for which this holds.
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
    // An empty buffer holds no samples to clear.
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
    // In other hosts the queue, sender and selector are never made. DeliverMIDI touches the queue
    // only when toPorts is set, and Publish sets that only while a sender exists.
    if (kind != HostInfo::standalone && kind != HostInfo::audioUnit && kind != HostInfo::audioUnitV3)
        return;
    hasPortList = true;
    // Must exist before the thread starts, because SendLoop reads from it.
    outgoing = std::make_unique<MidiMessageFifo>(kQueueCapacity);
    sender = std::thread([this] { SendLoop(); });
    RefreshOutputDevices();
    for (const std::string& name : PortNames())
        if (IsDefaultPort(name))
        {
            SelectPort(name);
            break;
        }
    refresher.startTimer(MidiOutputRouteManager::refreshPeriodMs);
    // Made after the default port is selected, which is why OpenSelectedDevice tests it for null.
    portSelector = std::make_unique<DeviceSelector>(*this);
}

MIDIOutputModule::~MIDIOutputModule()
{
    // The selector refers to this module and goes first. The stop flag is set before the wake-up
    // so that the sender finds it on waking, and the join is required because destroying a running
    // std::thread ends the program.
    portSelector.reset();
    refresher.stopTimer();
    // The audio thread no longer runs this module; the sender closes its ports as it ends.
    stopping.store(true);
    wake.Post();
    if (sender.joinable())
        sender.join();
}

void MIDIOutputModule::RefreshOutputDevices()
{
    // The "no output" entry is always index 0, which SelectedIndex relies on. The list is built
    // before the lock is taken, so readers wait only for the move.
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
        // The lock ends with this scope because OpenSelectedDevice takes it again through
        // SelectedPort, and a std::mutex can't be locked twice by one thread.
        const std::lock_guard<std::mutex> l(namesLock);
        selected = name;
    }
    OpenSelectedDevice();
}

// Opens every port that bears the selected name. With no output selected, or when nothing opens,
// an empty list is still published, so the old ports close and MIDI goes to the engine.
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
    std::vector<std::string> names;
    // The names are copied now because the ports belong to the sender after the hand-over.
    for (const auto& p : next->ports)
        names.push_back(p->Name());
    const bool any = !names.empty();
    {
        const std::lock_guard<std::mutex> l(namesLock);
        openNames = std::move(names);
    }
    if (!sender.joinable())
        return; // no sender without a port list: what was opened closes here
    {
        const std::lock_guard<std::mutex> l(handOverLock);
        // If the sender has not yet fetched an earlier list, that list is replaced and its ports
        // close here.
        nextPorts = std::move(next);
        portsChanged = true;
    }
    // Set after the list is in place, so blocks are not sent to the queue before their ports are
    // ready to be fetched.
    toPorts.store(any);
    wake.Post();
}

std::vector<std::string> MIDIOutputModule::OpenPortNames() const
{
    const std::lock_guard<std::mutex> l(namesLock);
    return openNames;
}

bool MIDIOutputModule::WaitUntilSent(int timeoutMs) const
{
    // The target is fixed at the start, so messages queued during the wait don't prolong it. With
    // nothing pending the result is true at once.
    const uint64_t target = queued.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (sent.load() < target)
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The sender thread: takes a new port list when there is one, then sends what the blocks queued,
// in order, to every port of the list; a block's messages go out together.
void MIDIOutputModule::SendLoop()
{
    std::unique_ptr<OpenPorts> ports;
    juce::MidiBuffer batch;
    batch.ensureSize(size_t(kQueueCapacity) * 4);
    juce::MidiMessage message;
    for (;;)
    {
        // Read before the queue is drained and acted on afterwards, so messages queued before the
        // stop still go out in a last pass.
        const bool stop = stopping.load();
        std::unique_ptr<OpenPorts> closing;
        {
            const std::lock_guard<std::mutex> l(handOverLock);
            if (portsChanged)
            {
                closing = std::move(ports);
                ports = std::move(nextPorts);
                portsChanged = false;
            }
        }
        closing.reset(); // the old list's ports close here, on this thread
        // Only what whole blocks queued: a block is never split between two sends.
        const uint64_t ready = queued.load();
        batch.clear();
        uint64_t taken = sent.load();
        // With queued at 5 and sent at 2, three messages are read. All of them are placed at
        // sample 0, where the buffer keeps the order in which they were added.
        for (; taken < ready && outgoing->Read(&message, 1) == 1; ++taken)
            batch.addEvent(message, 0);
        // Without ports the messages are read and dropped. They still count as sent, so the queue
        // empties and WaitUntilSent can finish.
        if (ports != nullptr && !batch.isEmpty())
            for (const auto& port : ports->ports)
                port->SendNow(batch);
        // Raised only after SendNow, so WaitUntilSent can't return true before the ports have been
        // given the messages.
        sent.store(taken);
        if (stop)
            return;
        wake.Wait(100);
    }
}

// Runs on the audio thread, so it never waits for the sender: a message that finds the queue full
// is counted and dropped.
void MIDIOutputModule::DeliverMIDI(SignalBuffer& audio, const VoderirFrame&, const juce::MidiBuffer& in,
                                   juce::MidiBuffer&)
{
    activity.store(!in.isEmpty(), std::memory_order_relaxed);
    if (!toPorts.load())
        engine.SendMidiBuffer(in);
    else
    {
        int count = 0, full = 0, tooLong = 0;
        for (const auto meta : in)
        {
            // Made in place only when it fits inline: a longer SysEx would reach the heap.
            if (meta.numBytes > MidiMessageFifo::kInlineBytes)
            {
                ++tooLong;
                continue;
            }
            const juce::MidiMessage m(meta.data, meta.numBytes, double(meta.samplePosition));
            if (outgoing->Write(&m, 1) == 1)
                ++count;
            else
                ++full;
        }
        if (count > 0)
        {
            // Raised once, after the whole block is written; this is what lets SendLoop treat the
            // count as whole blocks. Three messages of which one is too long add 2 and cause one
            // wake-up.
            queued.fetch_add(uint64_t(count));
            wake.Post();
        }
        ReportDrops(full, tooLong);
    }
    Silence(audio);
}

// Each kind of drop is reported when it first happens and whenever its count has doubled.
void MIDIOutputModule::ReportDrops(int full, int tooLong) noexcept
{
    const auto report = [this](std::atomic<int>& dropped, int& reported, int n, AudioNoticeCode code) {
        if (n <= 0)
            return;
        const int total = dropped.fetch_add(n) + n;
        // Single drops are reported at totals 1, 2, 4 and 8. If the first block drops 5, the next
        // report comes at 10 or more.
        if (reported == 0 || total >= 2 * reported)
        {
            reported = total;
            RaiseAudioNotice(engine.GetNoticeQueue(), code, total);
        }
    };
    report(droppedFull, reportedFull, full, AudioNoticeCode::midiOutputDropped);
    report(droppedTooLong, reportedTooLong, tooLong, AudioNoticeCode::sysExDropped);
}

// ---- the panel ------------------------------------------------------------------------------

float MIDIOutputModule::DeviceSelector::Meter(const Sprite& parent, const MouseState& mouse)
{
    const bool over = mouse.Over(parent);
    const int count = GetNumItems();
    // The item count is compared only while the mouse is over the selector, and the reel is reset
    // when it has changed.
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
    // The port list can change between two calls, so the index is checked against a fresh copy.
    return i >= 0 && i < int(names.size()) ? names[size_t(i)] : std::string {};
}

bool MIDIOutputModule::DeviceSelector::OnClicked()
{
    // Only leaves a request; DrawControls opens the list, because it has the page.
    module.openListRequest.store(true);
    return true;
}

void MIDIOutputModule::DeviceSelector::DoAction(int i)
{
    const auto names = module.PortNames();
    // An index that no longer fits the list selects nothing.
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
    // A selected port missing from the list shows as entry 0, "no output"; the selection itself is
    // not changed.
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
    // Drawn only in VST hosts, where no port selector is made and DrawControls shows this caption
    // in its place.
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
    // The exchange clears the request as it is read, so one click opens one list.
    if (openListRequest.exchange(false) && portSelector != nullptr)
        page.OpenView(new SlotMachineSelectorView(api, *portSelector, false));
}
