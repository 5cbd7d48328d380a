/*
 * Answers module requests at instance level by passing them to the interface object, its engine or
 * player 0. Without an owner or player, a call does nothing or gives a fixed answer such as null,
 * zero or an empty record. Parameter edits go through EditDescriptor, which checks the indices and
 * yields an address in the player's edit table; cables are stored and found again by that address.
 * Plug-in scans, loads, moves and text commands are put on the interface's queue B, so they have
 * not necessarily run when the call returns. The pending message, browsed file and startup entries
 * share one mutex, and log text goes to a character ring.
 */
#include "modules/framework/MotherModuleAPI.h"

#include "app/InterfaceCommand.h"
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/MotherFileTree.h"
#include "modules/framework/SecretModuleAPI.h"
#include "modules/framework/VSTHostProcessor.h"
#include "platform/SafeText.h"
#include "platform/WebBrowser.h"

namespace
{
constexpr int kSlots = VoderirPlayer::kNumSlots;
constexpr int kParameters = VoderirPlayer::kNumParameters;
constexpr int kMidiControlSlot = 32;

// Slot 0 passes this test, so code that must leave it alone checks for that itself, as Disconnect
// does.
bool ValidSlot(int slot) noexcept { return slot >= 0 && slot < kSlots; }
bool ValidParameter(int parameter) noexcept { return parameter >= 0 && parameter < kParameters; }

// The empty lists the host level answers for drawing: it records nothing.
std::vector<Sprite>& EmptySprites()
{
    // One list serves every instance in the process, built on first use. ClearDrawList does
    // nothing at this level, so a sprite pushed through the returned reference would stay for
    // later callers.
    static std::vector<Sprite> sprites = [] {
        std::vector<Sprite> s;
        s.reserve(16);
        return s;
    }();
    return sprites;
}

std::vector<WidgetRecord>& EmptyWidgets()
{
    static std::vector<WidgetRecord> widgets;
    return widgets;
}

// A cable or a replacement descriptor with every field at its default.
ModulationDesc PlainDescriptor(int kind)
{
    ModulationDesc d(kind, nullptr);
    // The pointers are nulled so that the descriptor names no source and no children. Connect
    // fills in the cable fields afterwards, and Disconnect leaves them empty.
    d.cableSource = nullptr;
    d.sourceHost = 0;
    d.sourceParameter = 0;
    for (auto*& child : d.children)
        child = nullptr;
    return d;
}
} // namespace

int MotherModuleAPI::HostKindForWrapper(int wrapper) noexcept
{
    // Numbers without a case of their own end as otherHost: 3 gives audioUnit, while 5, 0 and
    // negative values all give otherHost.
    switch (wrapper)
    {
        case 1: return HostInfo::vst;
        case 2: return HostInfo::vst3;
        case 3: return HostInfo::audioUnit;
        case 4: return HostInfo::audioUnitV3;
        case 6: return HostInfo::standalone;
        default: return HostInfo::otherHost;
    }
}

// The raw wrapper number is translated once here, so readers of the host record see only HostInfo
// kinds. The importer list is also built only here: scripts added to the Lua folder later are not
// noticed by an existing instance.
MotherModuleAPI::MotherModuleAPI(StrandelInterface* interfaceOwner, std::string productName, int instrumentCode,
                                 int hostKindNumber)
    : owner(interfaceOwner)
{
    hostInfo.name = std::move(productName);
    hostInfo.version = "3.0.50";
    hostInfo.instrumentCode = instrumentCode;
    hostInfo.hostKind = HostKindForWrapper(hostKindNumber);
    RegisterImporters();
}

// Stops the timer while the members still exist, so the callback does not reach an object that is
// already half destroyed.
MotherModuleAPI::~MotherModuleAPI() { stopTimer(); }

void MotherModuleAPI::RegisterImporters()
{
    // Writing the readme doubles as the test for access to the folder. If it fails, the importer
    // list stays empty and CanImport refuses even sfz.
    if (! WriteUserDataReadme())
    {
        Log("Error: cannot access shared data folder!", true);
        return;
    }
    // Added before the Lua folder is opened, so sfz is accepted even when that folder gives no
    // tree.
    importers.push_back("sfz");
    auto lua = OpenFileTree("Lua", false, true);
    if (lua == nullptr)
        return;
    std::vector<std::string> names;
    lua->ListFiles(names, true, "*.lua");
    for (const auto& name : names)
    {
        // This prefix test is case-sensitive and anchored at the start, so the search for the same
        // text below finds it at index 0.
        if (name.rfind("Import.", 0) != 0)
            continue;
        const juce::String n = juce::String::fromUTF8(name.c_str());
        // The 7 is the length of "Import.", so start is the first character of the extension. For
        // "Import.SF2.lua", start is 7 and end is 10, which registers "sf2".
        const int start = n.indexOfIgnoreCase("Import.") + 7;
        const int end = n.indexOfIgnoreCase(start, ".lua");
        // A missing ".lua" gives -1. "Import.lua" is skipped this way: the search starts at 7, but
        // its ".lua" begins at 6.
        if (end < start)
            continue;
        importers.push_back(n.substring(start, end).toLowerCase().toStdString());
    }
}

VoderirPlayer* MotherModuleAPI::Player() const
{
    // Only player 0 is served. The result can be null, so callers test it before use.
    return owner != nullptr ? owner->GetEngine().GetPlayer(0) : nullptr;
}

// Returns an address inside the player's own table, not a copy, or null when the player is missing
// or an index is out of range. The address also serves as the identity of a cable's source, so it
// must not be replaced by that of a copied descriptor.
ModulationDesc* MotherModuleAPI::EditDescriptor(int slot, int parameter) const
{
    auto* player = Player();
    if (player == nullptr || ! ValidSlot(slot) || ! ValidParameter(parameter))
        return nullptr;
    // The table is flat, with kParameters entries for each slot: slot 2, parameter 5 lies 2 *
    // kParameters + 5 entries from the start. Both indices must be checked first, because too
    // large a parameter would land in the next slot's row.
    return player->GetEditTable() + slot * kParameters + parameter;
}

void MotherModuleAPI::ShowMessage(std::string text)
{
    if (owner != nullptr && owner->GetLog().OnRealTimeThread())
    {
        // The audio thread may not allocate: the interface's timer shows it.
        owner->GetEngine().GetNoticeQueue().Push(AudioNotice::Kind::message, text.c_str());
        return;
    }
    // Logged before the move below empties the text, and before messageLock is taken, so the lock
    // is not held while the ring is written.
    Log(text, true);
    const std::lock_guard<std::mutex> guard(messageLock);
    // Only the latest message is kept: a second one arriving before TakeMessage replaces the
    // first, though both are in the log.
    pendingMessage = std::move(text);
}

std::string MotherModuleAPI::TakeMessage()
{
    const std::lock_guard<std::mutex> guard(messageLock);
    // Reading and clearing happen under one lock, so each message is handed out once. An empty
    // string means nothing was waiting.
    return std::exchange(pendingMessage, {});
}

// The child works on a reference to this object, which therefore has to outlive it.
ModuleAPI* MotherModuleAPI::CreateChildAPI() { return new SecretModuleAPI(*this, 0); }

std::string MotherModuleAPI::GetSetting(std::string key) { return owner != nullptr ? owner->GetSetting(key) : std::string {}; }

std::vector<Sprite>& MotherModuleAPI::GetDrawList() { return EmptySprites(); }
std::vector<WidgetRecord>& MotherModuleAPI::GetWidgets() { return EmptyWidgets(); }

void MotherModuleAPI::Log(const char* text, bool force)
{
    // Without force, text is kept only while verbose is on. The test comes first so that filtered
    // lines cost no access to the ring.
    if (! force && ! verbose.load())
        return;
    // The audio thread must not wait for the ring, so it accepts losing a line, while other
    // threads take the ordinary Push.
    if (owner != nullptr && owner->GetLog().OnRealTimeThread())
        logRing.TryPush(text, true); // dropped when a reader or writer holds the ring
    else
        logRing.Push(text, true);
}

bool MotherModuleAPI::ReadLog(char* out)
{
    char c = 0;
    // The null test comes first, so no character is taken from the ring that could not be
    // delivered. On false, the caller's character is unchanged.
    if (out == nullptr || ! logRing.Read(c))
        return false;
    *out = c;
    return true;
}

void MotherModuleAPI::OpenURL(std::string address) { OpenWebAddress(address); }

void MotherModuleAPI::Download(const std::string& address, const std::string& folder, bool overwrite)
{
    if (owner == nullptr)
        return;
    owner->QueueDownload(address, folder, overwrite);
}

void MotherModuleAPI::AddStartupEntry(const std::string& entry)
{
    const std::lock_guard<std::mutex> guard(messageLock);
    startupEntries.push_back(entry);
}

std::vector<std::string> MotherModuleAPI::GetStartupEntries() const
{
    const std::lock_guard<std::mutex> guard(messageLock);
    return startupEntries;
}

FileTree* MotherModuleAPI::OpenPatchFolder()
{
    // A tree of its own: folders opened through a parent tree belong to that parent.
    return new MotherFileTree(GetUserDataFile(), "Patches/" + hostInfo.name, true);
}

bool MotherModuleAPI::CanImport(const std::string& path)
{
    const auto dot = path.rfind('.');
    // Without a dot, or with the dot as last character, the whole text counts as the extension, so
    // a bare "sfz" is accepted as well as "Kit/Drums.SFZ". Lower-casing is needed because the
    // registered names are lower case.
    std::string ext = dot == std::string::npos || dot + 1 == path.size() ? path : path.substr(dot + 1);
    ext = juce::String::fromUTF8(ext.c_str()).toLowerCase().toStdString();
    for (const auto& importer : importers)
        if (importer == ext)
            return true;
    return false;
}

bool MotherModuleAPI::CheckModulations()
{
    auto* player = Player();
    return player != nullptr && player->CheckModulations();
}

void MotherModuleAPI::GetSampleRate(int& rate, int& blockSize)
{
    // The rate is 0 without an owner, so a caller must check it before dividing. The block size
    // answered here is fixed at 128 and does not follow the host's, which GetHostBuffering
    // reports.
    rate = owner != nullptr ? owner->GetEngine().GetSampleRate() : 0;
    blockSize = 128;
}

void MotherModuleAPI::GetHostBuffering(int& hostBlockSize, int& bufferedSamples)
{
    // Both outputs keep the caller's values in this case, so they should be initialised before the
    // call.
    if (owner == nullptr)
        return;
    auto& engine = owner->GetEngine();
    hostBlockSize = engine.hostBlockSize.load();
    bufferedSamples = engine.averageBufferedSamples.load();
}

const float* MotherModuleAPI::GetCpuMeters()
{
    auto* player = Player();
    return player != nullptr ? player->GetSlotLoadMeters() : nullptr;
}

int MotherModuleAPI::GetStepperFlag() { return owner != nullptr ? owner->GetEngine().stepperFlag.load() : 0; }

CurrentPatch& MotherModuleAPI::GetCurrentPatch()
{
    static CurrentPatch unowned; // an API made without an interface (tests) answers an empty record
    return owner != nullptr ? owner->currentPatch : unowned;
}

SlotInfo* MotherModuleAPI::GetSlotInfo(int index)
{
    auto* player = Player();
    return player != nullptr && ValidSlot(index) ? player->GetSlotInfo(index) : nullptr;
}

SlotInfo* MotherModuleAPI::FindSlotInfo(int hostId)
{
    // Records with id 0 carry no host, and GetSlotInfos skips them too. Without this test a search
    // for 0 would return the first such record.
    if (hostId == 0)
        return nullptr;
    for (int i = 0; i < kSlots; ++i)
        if (auto* info = GetSlotInfo(i); info != nullptr && info->hostId.load() == hostId)
            return info;
    return nullptr;
}

void MotherModuleAPI::GetSlotInfos(std::map<int, SlotInfo*>& infos)
{
    // Adds to the map without clearing it, so entries from an earlier call remain unless the
    // caller starts with an empty one. If two records had the same id, the higher slot would win.
    for (int i = 0; i < kSlots; ++i)
        if (auto* info = GetSlotInfo(i); info != nullptr && info->hostId.load() != 0)
            infos[info->hostId.load()] = info;
}

bool MotherModuleAPI::SaveHostState(int slot, ByteBuffer& writer, FileTree* resources)
{
    auto* player = Player();
    if (player == nullptr)
        return false;
    const auto processor = player->GetProcessor(slot);
    // The cast gives null both for an empty slot and for a processor of another type, so one test
    // turns either into false.
    auto* host = dynamic_cast<VSTHostProcessor*>(processor.get());
    return host != nullptr && host->SaveState(writer, resources);
}

void MotherModuleAPI::ScanPlugins()
{
    if (owner != nullptr)
        owner->PushCommand(StrandelInterface::Queue::B, new ScanForPluginsCommand(false, false, {}));
}

bool MotherModuleAPI::GetScanProgress(std::string& text, int& instrumentCount)
{
    text.clear();
    if (owner == nullptr)
        return false;
    // Set before the scan test, so a caller polling after the scan has ended gets the current
    // count together with false and an empty text. Without an owner the count is left alone.
    instrumentCount = owner->GetInstrumentCount();
    if (! owner->IsScanningPlugins())
        return false;
    juce::String line;
    owner->GetScanLine(line);
    text = line.toStdString();
    return true;
}

bool MotherModuleAPI::AbortScan() { return owner == nullptr || owner->AbortScan(); }

std::vector<PluginListEntry> MotherModuleAPI::GetPluginList(int list)
{
    std::vector<PluginListEntry> entries;
    if (owner == nullptr)
        return entries;
    // The loop runs over a local copy of the list. Nameless entries are dropped, so positions in
    // the result need not match positions in the engine's list.
    const auto types = owner->GetEngine().GetPluginList(list).getTypes();
    for (const auto& d : types)
        if (d.name.isNotEmpty())
            entries.push_back({ VoderirEngine::GetPluginDisplayName(d).toStdString(), d.fileOrIdentifier.toStdString(),
                                d.manufacturerName.toStdString(), d.category.toStdString() });
    return entries;
}

juce::CriticalSection* MotherModuleAPI::GetPlayerLock()
{
    auto* player = Player();
    // Null without a player, so the caller must test the pointer before locking.
    return player != nullptr ? &player->GetPlayerLock() : nullptr;
}

void MotherModuleAPI::BrowseForFile(const char* path)
{
    // The two uses are separate: a path is stored at once for TakeBrowsedFile, while null only
    // starts the timer. juce::File expects an absolute path, and a second path replaces one not
    // yet taken.
    if (path != nullptr)
    {
        const std::lock_guard<std::mutex> guard(messageLock);
        browsedFile = juce::File(juce::String::fromUTF8(path));
        return;
    }
    startTimer(100);
}

void MotherModuleAPI::timerCallback()
{
    // JUCE timers repeat, so stopping first makes the 100 ms delay fire once per request.
    stopTimer();
    // The chooser is made and dropped unshown: a module only ever gets back paths it handed in.
    juce::FileChooser chooser("Please select the file you want to load...",
                              juce::File::getSpecialLocation(juce::File::userHomeDirectory), {}, true, false,
                              nullptr);
}

bool MotherModuleAPI::TakeBrowsedFile(juce::String& path)
{
    const std::lock_guard<std::mutex> guard(messageLock);
    // A default File stands for nothing pending. It is put back after a successful take, so each
    // path is delivered once; storing an empty path therefore looks like no file at all.
    if (browsedFile == juce::File())
        return false;
    path = browsedFile.getFullPathName();
    browsedFile = juce::File();
    return true;
}

void MotherModuleAPI::RunCommand(int host, int kind, const std::string& text)
{
    if (owner == nullptr)
        return;
    owner->PushCommand(StrandelInterface::Queue::B, MakeRunCommand(host, kind, text)); // unknown kinds: none
}

void MotherModuleAPI::LoadPlugin(RackLayoutNode* target, int check, const std::string& name)
{
    // A check value other than loadPluginCheck makes the request vanish without a message or a
    // result.
    if (owner == nullptr || check != loadPluginCheck)
        return;
    auto* player = owner->GetEngine().GetPlayer(0);
    // The target is resolved against the player's layout at the time of the call, not when the
    // queue reaches the command. Without a player the command carries a default place.
    LayoutPlace place = player != nullptr ? LayoutPlace::Of(*player, target) : LayoutPlace();
    owner->PushCommand(StrandelInterface::Queue::B,
                       new LoadPluginCommand(std::move(place), strandel::TextFromBytes(name), true));
}

void MotherModuleAPI::MovePlugin(int host, RackLayoutNode* target, int check)
{
    // Tested against movePluginCheck, not against the constant LoadPlugin expects.
    if (owner == nullptr || check != movePluginCheck)
        return;
    auto* player = owner->GetEngine().GetPlayer(0);
    LayoutPlace place = player != nullptr ? LayoutPlace::Of(*player, target) : LayoutPlace();
    owner->PushCommand(StrandelInterface::Queue::B, new MovePluginCommand(host, std::move(place)));
}

void MotherModuleAPI::SetFocusParameter(PluginHostID host, int parameter)
{
    if (owner != nullptr)
        owner->SetFocusParameter(host, parameter);
}

bool MotherModuleAPI::GetFocusParameter(int& host, int& parameter)
{
    if (owner != nullptr)
        owner->GetFocusParameter(host, parameter);
    // True in either case. Without an owner, host and parameter keep the values the caller put in.
    return true;
}

int MotherModuleAPI::GetFrameIndex() { return owner != nullptr ? owner->GetEngine().GetFrameIndex() : 0; }

void MotherModuleAPI::SetFrameIndex(int frameIndex)
{
    if (owner == nullptr)
        return;
    owner->GetEngine().SetFrameIndex(frameIndex);
    Log(std::to_string(frameIndex), true);
}

// Modules ask from the audio thread and panels from theirs: a whole copy of the last frame's.
PlayHeadInfo MotherModuleAPI::GetPlayHead() { return owner != nullptr ? owner->GetEngine().ReadPlayHeadInfo() : PlayHeadInfo {}; }

void MotherModuleAPI::RequestTransport(int request)
{
    // There is room for one request, so a later one replaces whatever is stored.
    if (owner != nullptr)
        owner->GetEngine().transportRequest.exchange(request);
}

void MotherModuleAPI::SetScrub(double seconds, bool apply)
{
    if (owner != nullptr && apply)
        owner->GetEngine().positionDrift.exchange(seconds);
}

void MotherModuleAPI::SetWindowSize(int width, int height, float dpi)
{
    if (owner != nullptr)
        owner->SetUIWindow(width, height, dpi);
}

WindowSize MotherModuleAPI::GetWindowSize()
{
    float dpi = 0.0f;
    return GetWindowSize(dpi);
}

WindowSize MotherModuleAPI::GetWindowSize(float& dpi)
{
    return owner != nullptr ? owner->GetUIWindow(dpi) : WindowSize {};
}

Sprite MotherModuleAPI::GetWindowSprite()
{
    const auto size = GetWindowSize();
    return Sprite(size.width, size.height);
}

Sprite MotherModuleAPI::MakeSprite(const Sprite& parent, Bounds bounds, float aspect)
{
    const Sprite child = parent.SubSprite(bounds);
    // An aspect of exactly 0 means no fitting, and the sub-rectangle is returned as cut.
    return aspect != 0.0f ? child.FitAspect(aspect) : child;
}

void MotherModuleAPI::DrawOverlay(float a, float b, float c, float d)
{
    Sprite overlay;
    overlay.kind = Sprite::light;
    overlay.xx = a;
    overlay.yy = b;
    overlay.ww = c;
    overlay.hh = d;
    // DrawSprite is virtual and empty in this class, so the sprite goes nowhere unless a derived
    // class overrides it.
    DrawSprite(overlay);
}

void MotherModuleAPI::SetDraggedModule(int id, const Sprite& sprite)
{
    draggedId = id;
    draggedSprite = sprite;
}

bool MotherModuleAPI::GetDraggedModule(int& id, Sprite& sprite)
{
    // The texture, not the id, tells whether a drag is active. Passing SetDraggedModule a sprite
    // without a texture therefore ends the drag, and the outputs stay untouched.
    if (draggedSprite.texture == nullptr)
        return false;
    id = draggedId;
    sprite = draggedSprite;
    return true;
}

bool MotherModuleAPI::IsHostSwitchedOff(int slot)
{
    auto* player = Player();
    if (player == nullptr)
        return true;
    const auto processor = player->GetProcessor(slot);
    if (processor == nullptr)
        return true;
    auto* host = dynamic_cast<VSTHostProcessor*>(processor.get());
    // A processor that is not a VSTHostProcessor counts as switched on, whereas a missing player
    // or an empty slot has already been answered with true.
    return host != nullptr && host->IsSwitchedOff();
}

void MotherModuleAPI::SetHostColor(int slot, uint32_t colour)
{
    if (auto* info = GetSlotInfo(slot))
        info->SetColour(colour);
}

ModulationDesc* MotherModuleAPI::GetRenderModulations(PluginHostID slot)
{
    auto* player = Player();
    return player != nullptr && ValidSlot(slot) ? player->GetRenderModulations(slot) : nullptr;
}

ModulationDesc* MotherModuleAPI::GetProcessModulations(PluginHostID slot)
{
    auto* player = Player();
    return player != nullptr && ValidSlot(slot) ? player->GetProcessModulations(slot) : nullptr;
}

RackLayoutNode* MotherModuleAPI::GetChainTree()
{
    auto* player = Player();
    return player != nullptr ? &player->GetLayout() : nullptr;
}

int MotherModuleAPI::GetParameterFlags(PluginHostID slot, int parameter)
{
    // A result of 0 can mean no flags as well as an invalid slot or parameter.
    auto* player = Player();
    return player != nullptr && ValidSlot(slot) && ValidParameter(parameter) ? player->GetParameterFlags(slot, parameter)
                                                                             : 0;
}

void MotherModuleAPI::SetParameterFlags(PluginHostID slot, int parameter, int flags)
{
    auto* player = Player();
    if (player != nullptr && ValidSlot(slot) && ValidParameter(parameter))
        player->SetParameterFlags(slot, parameter, flags);
}

// Compares addresses rather than the sourceHost and sourceParameter stored in the cable. Only
// slots from 1 and parameters below kCableParameters are searched, so a source in slot 0 or at
// parameter 24 gives the default CableSource.
CableSource MotherModuleAPI::FindCableSource(const ModulationDesc& descriptor)
{
    if (descriptor.kind != ModulationDesc::CABLE || descriptor.cableSource == nullptr)
        return {};
    for (int slot = 1; slot < kSlots; ++slot)
        for (int parameter = 0; parameter < kCableParameters; ++parameter)
            if (EditDescriptor(slot, parameter) == descriptor.cableSource)
                return { slot, parameter };
    return {};
}

// The reverse search: it looks for a cable whose source pointer equals this address. The argument
// must point into the edit table, since a copy with equal contents never matches.
bool MotherModuleAPI::IsCableSource(const ModulationDesc* descriptor)
{
    if (descriptor == nullptr)
        return false;
    for (int slot = 1; slot < kSlots; ++slot)
        for (int parameter = 0; parameter < kCableParameters; ++parameter)
            if (const auto* d = EditDescriptor(slot, parameter);
                d != nullptr && d->kind == ModulationDesc::CABLE && d->cableSource == descriptor)
                return true;
    return false;
}

void MotherModuleAPI::Disconnect(PluginHostID slot, int parameter, int kind)
{
    auto* player = Player();
    auto* cable = EditDescriptor(slot, parameter);
    if (player == nullptr || slot == 0 || cable == nullptr || cable->kind != ModulationDesc::CABLE)
        return;
    // Read from the cable before it is replaced, so the parameter keeps the value it had while
    // connected. The clamp holds it in range: 1.3 becomes 1.0.
    const double v = juce::jlimit(0.0, 1.0, cable->Value());
    ModulationDesc replacement = PlainDescriptor(kind);
    replacement.SetValue(v);
    player->SetModulation(slot, parameter, replacement);
}

bool MotherModuleAPI::Connect(int srcHost, int srcParameter, int dstHost, int dstParameter)
{
    // Slot 32 is made the source end even if the caller named it as destination. Connect(5, 3, 32,
    // 7) becomes a cable from slot 32, parameter 7 to slot 5, parameter 3.
    if (dstHost == kMidiControlSlot)
    {
        std::swap(srcHost, dstHost);
        std::swap(srcParameter, dstParameter);
    }
    auto* player = Player();
    auto* source = EditDescriptor(srcHost, srcParameter);
    // EditDescriptor has already checked the source end, after any swap, so only the destination
    // needs a range test here.
    if (player == nullptr || source == nullptr || ! ValidSlot(dstHost) || ! ValidParameter(dstParameter))
        return false;
    ModulationDesc cable = PlainDescriptor(ModulationDesc::CABLE);
    // The pointer is what FindCableSource and IsCableSource compare, and the two numbers below
    // name the same source by index.
    cable.cableSource = source;
    cable.sourceHost = srcHost;
    cable.sourceParameter = srcParameter;
    return player->SetModulation(dstHost, dstParameter, cable);
}

bool MotherModuleAPI::PostAudioEdit(PluginHostID slot, int parameter, const ModulationDesc& descriptor)
{
    auto* player = Player();
    return player != nullptr && player->PostAudioEdit(slot, parameter, descriptor);
}

bool MotherModuleAPI::CommitModulations()
{
    if (auto* player = Player())
        player->CommitModulations();
    // Also true without a player, so the result does not show that anything was committed.
    return true;
}

void MotherModuleAPI::SetTrackingRange(int lowest, int highest)
{
    lowestPitch.store(lowest);
    highestPitch.store(highest);
}

TrackingRange MotherModuleAPI::GetTrackingRange()
{
    TrackingRange range;
    range.lowestPitch = lowestPitch.load();
    range.highestPitch = highestPitch.load();
    return range;
}
