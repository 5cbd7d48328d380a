/*
 * Turns controllers and program changes into patch steps and patch loads, and draws the page on
 * which they are assigned. HandleInput queues device messages, and ProcessBlock takes them up once
 * per audio block together with the host's values and a pressed digit key. Pedal turns level
 * changes into timed steps, which ProcessAudio adds up and passes to loads, and DeliverCommands
 * sends them on. The two pedal controllers and keyToggle are atomics because drawing code and the
 * audio side both use them. Pedals and device are kept in a preference file, while the modulation
 * blocks go with the patch.
 */
#include "modules/midi/MIDIControlModule.h"

#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "app/TreeTextNode.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/KeyRecords.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModuleAPI.h"
#include "render/PlatformKeys.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Reads a controller number and gives the fallback for whatever is not a plain 1 to 127: "14"
// gives 14, while "0", "128", "-3" and a node with two values give the fallback.
int ControllerOrDefault(const TreeTextNode& node, const char* key, int fallback)
{
    // Exactly one value, and it is a plain number.
    const TreeTextNode* child = node.FindChild(key);
    if (child == nullptr || child->GetNumChildren() != 1 || child->GetChild(0) == nullptr)
        return fallback;
    const juce::String text(child->GetChild(0)->GetText(false));
    // At most three digits keeps the conversion below from overflowing.
    if (text.isEmpty() || text.length() > 3 || !text.containsOnly("0123456789"))
        return fallback;
    const int v = text.getIntValue();
    return v >= 1 && v <= 127 ? v : fallback;
}
}

// One object for all instances of this class, made on the first call, so what it holds outlives a
// single module.
ControllerToggles& MIDIControlModule::Toggles()
{
    static ControllerToggles toggles;
    return toggles;
}

MIDIControlModule::Processor::Processor(MIDIControlModule& owner, const ModulationDesc* processTable)
    : module(owner), table(processTable)
{
}

// Brings the sources together between BeginBlock and EndBlock in a fixed order: host controllers,
// digit key, device queue. Learning and the pedals come after EndBlock, when the block's values
// are complete. The frame itself is passed through unchanged.
const VoderirFrame* MIDIControlModule::Processor::ProcessBlock(const VoderirFrame* frame)
{
    MidiControllerInput& in = module.input;
    const juce::int64 now = module.clock();
    if (frame != nullptr && frame->programChange >= 0)
        programs.Push({ frame->programChange, now });
    in.BeginBlock();
    // Values are scaled to 0..1 and a pedal counts as down above 0.5, so 64 (0.504) is down and 63
    // (0.496) is up. Controller 0 is skipped because 0 stands for an unassigned pedal.
    if (frame != nullptr)
        for (const auto& pair : frame->controllers)
            if (pair.first >= 1 && pair.first <= 127)
                in.SetController(pair.first, float(std::clamp(pair.second, 0, 127)) / 127.0f);
    // The exchange takes a key press once. If DrawFrame stores two digits between blocks, only the
    // later one is seen.
    const int k = keyToggle.exchange(0);
    if (k >= 1 && k <= 9)
        in.SetController(k, in.Newest(k) > 0.5f ? 0.0f : 1.0f);
    in.DrainQueue([&](const juce::MidiMessage& m) {
        if (m.isProgramChange())
            programs.Push({ m.getProgramChangeNumber(), now });
    });
    in.EndBlock();

    // A pedal set to 0 is waiting to be assigned: a moved controller fills the next pedal first,
    // then the previous one. Only when both are taken does the controller go on to parameter
    // learning.
    const int last = in.Last();
    if (last > 0)
    {
        int expected = 0;
        if (!nextController.compare_exchange_strong(expected, last))
        {
            // A failed exchange has written the stored controller into expected, so it must be 0
            // again before the second try.
            expected = 0;
            if (!previousController.compare_exchange_strong(expected, last))
                in.LearnParameter(table);
        }
    }
    Pedal(previousController.load(), -1, previousPressMs, now);
    Pedal(nextController.load(), +1, nextPressMs, now);
    return frame;
}

// Compares a controller's newest value with its previous one: a press pushes the step, a release
// pushes 0, and a held pedal repeats. An unassigned pedal (0) does nothing.
void MIDIControlModule::Processor::Pedal(int controller, int step, juce::int64& pressMs, juce::int64 now)
{
    if (controller < 1 || controller > 127)
        return;
    const bool down = module.input.Newest(controller) > 0.5f;
    const bool wasDown = module.input.Previous(controller) > 0.5f;
    if (down && !wasDown)
    {
        steps.Push({ step, now });
        pressMs = now;
    }
    else if (!down && wasDown)
    {
        steps.Push({ 0, now });
        pressMs = 0;
    }
    else if (down)
    {
        // Pressed at 5000 ms, a pedal repeats in the first block after 6000, and the count
        // restarts from there. The upper bound stops repeats when the press time is stale, for
        // example after a gap of two seconds without blocks; the pedal must then be pressed again.
        const juce::int64 held = now - pressMs;
        if (held > kRepeatMs && held < 2 * kRepeatMs)
        {
            steps.Push({ step, now });
            pressMs = now;
        }
    }
    else
        pressMs = 0;
}

MIDIControlModule::MIDIControlModule(ModuleAPI& moduleApi, VoderirEngine& e, const LoadData& data)
    : MIDIControlModule(moduleApi, e, data, MidiPortSystem::System())
{
}

// The processor is given this module while it is still being built, which works because its
// constructor only keeps the reference. Default assignments are made first, so they can't
// overwrite what the preferences and the patch data set.
MIDIControlModule::MIDIControlModule(ModuleAPI& moduleApi, VoderirEngine& e, const LoadData& data,
                                     MidiPortSystem& portSystem, MidiClock c)
    : MidiInputModule(moduleApi, portSystem), engine(e), processor(*this, moduleApi.GetProcessModulations(moduleApi.GetHost()))
{
    clock = c;
    panelTexture = api.CreateTexture(1);
    previousCaption = api.CreateTexture(1);
    nextCaption = api.CreateTexture(1);
    SetDefaultAssignments();
    RefreshDeviceList();
    ReadPreferences();
    RestoreState(data);
}

MIDIControlModule::~MIDIControlModule()
{
    // Done here, while the members and the HandleInput override still exist; a message arriving
    // later would find them gone.
    ClosePorts();
}

void MIDIControlModule::HandleInput(const juce::String& device, const juce::MidiMessage& message)
{
    if (!message.isController() && !message.isProgramChange())
        return;
    input.Push(Toggles().Apply(device, message, clock()));
}

int MIDIControlModule::PatchController(int index) const
{
    return index == 0 ? processor.previousController.load() : processor.nextController.load();
}

void MIDIControlModule::SetPatchController(int index, int controller)
{
    (index == 0 ? processor.previousController : processor.nextController).store(controller);
}

void MIDIControlModule::DeliverCommands() { loads.Deliver(); }

// Adds up steps while a pedal is down and queues a single load when it is released. Holding the
// next pedal for about 2.5 seconds gives +1 three times, so the release pushes 3 rather than three
// separate loads.
const VoderirFrame* MIDIControlModule::ProcessAudio(SignalBuffer&, const VoderirFrame* frame)
{
    processor.ProcessBlock(frame);
    TimedStep s;
    while (processor.steps.Pop(&s))
    {
        if (s.value == 1 || s.value == -1)
            accumulator += s.value;
        else if (s.value == 0)
        {
            // Opposite steps can cancel out to 0, and then the release loads nothing.
            if (accumulator != 0)
                loads.PushStep(accumulator);
            accumulator = 0;
        }
        else
            continue;
        // The engine sees the running sum after each step, and 0 again after a release.
        engine.stepperFlag.exchange(accumulator);
    }
    // Only the newest program change of the block is loaded: 5 followed by 9 loads 9.
    int program = -1;
    bool any = false;
    while (processor.programs.Pop(&s))
    {
        program = s.value;
        any = true;
    }
    if (any && program >= 0)
        loads.PushProgram(program);
    return frame;
}

bool MIDIControlModule::Save(ByteBuffer& writer, FileTree*)
{
    WriteParameterBlocks(writer, MidiControllerInput::kParameters);
    WritePreferences();
    return true;
}

// Blocks are matched by position: the first "Modulation" child sets parameter 0, the next one
// parameter 1. Surplus blocks are ignored.
bool MIDIControlModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    int k = 0;
    for (int i = 0; i < data.tree->GetNumChildren() && k < MidiControllerInput::kParameters; ++i)
    {
        const TreeTextNode* child = data.tree->GetChild(i);
        if (child == nullptr || child->value != "Modulation")
            continue;
        ReadParameterBlock(*child, k);
        ++k;
    }
    for (int i = 0; i < kSelectors; ++i)
    {
        // No item has index -1, so a selector can't mistake what it drew before for the newly
        // loaded choice.
        CC(i).currentlyDrawnIndex = -1;
        Latch(i).currentlyDrawnIndex = -1;
    }
    return true;
}

// The keys must match those ReadPreferences looks up. The device line is left out when there is no
// name to store.
std::string MIDIControlModule::PreferenceText() const
{
    ByteBuffer b;
    b.AppendString("midicontrol : MIDI Control\n");
    b.AppendString("{\n");
    const std::string device = StorableDeviceName();
    if (!device.empty())
        b.AppendKeyString("device : ", ("\"" + device + "\"").c_str(), true);
    b.AppendKeyInt("prev patch : ", processor.previousController.load(), true);
    b.AppendKeyInt("next patch : ", processor.nextController.load(), true);
    b.AppendString("}\n");
    return b.ToIndentedText();
}

void MIDIControlModule::WritePreferences()
{
    std::string error;
    // A fresh data folder has no preference folder yet.
    GetUserDataFile().getChildFile(kPreferenceFile).getParentDirectory().createDirectory();
    WriteTextFile(error, kPreferenceFile, PreferenceText(), true);
    if (!error.empty())
        api.ShowMessage(error);
}

void MIDIControlModule::ReadPreferences()
{
    const auto tree = ReadTreeFile(kPreferenceFile);
    // The node may be a child of the tree or the tree itself. Without it, the pedals keep their
    // built-in 14 and 15.
    const TreeTextNode* node = tree == nullptr ? nullptr : tree->FindChild("midicontrol");
    if (node == nullptr && tree != nullptr && tree->name == "midicontrol")
        node = tree.get();
    if (node == nullptr)
        return;
    processor.previousController.store(ControllerOrDefault(*node, "prev patch", kDefaultPrevious));
    processor.nextController.store(ControllerOrDefault(*node, "next patch", kDefaultNext));
    if (const TreeTextNode* device = node->FindChild("device"); device != nullptr && device->GetNumChildren() == 1)
    {
        std::string name = device->GetChild(0)->GetText(false);
        if (StripQuotesInPlace(name))
            ChooseDevice(name);
    }
}

void MIDIControlModule::PaintBackground(const std::string&)
{
    if (panelTexture != nullptr)
    {
        panelTexture->Clear();
        panelTexture->DrawFramedBox(0.0f, 0.0f, 1.0f, 1.0f, Style());
    }
    for (auto [tex, text] : { std::pair { previousCaption, "PREV PATCH" }, std::pair { nextCaption, "NEXT PATCH" } })
        if (tex != nullptr)
        {
            tex->Clear();
            tex->DrawGreyLabel(text);
        }
}

void MIDIControlModule::DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys,
                                  RenderComponent& page)
{
    const PlatformKeys& platform = GetPlatformKeys();
    // However many arrow keys arrive in one frame, one command runs, for the last of them.
    const char* step = nullptr;
    for (int i = 0; i < keys.count && keys.keys != nullptr; ++i)
    {
        const KeyEvent& key = keys.keys[i];
        if (key.keyCode == platform.up)
            step = "-1";
        else if (key.keyCode == platform.down)
            step = "+1";
        else if (key.keyCode >= '1' && key.keyCode <= '9')
            processor.keyToggle.store(key.keyCode - '0');
    }
    if (step != nullptr)
        api.RunCommand(0, 3, step);

    const bool tall = parent.hh > parent.ww;
    if (tall)
    {
        DrawDeviceSelector(parent, mouse, Bounds { 0.03f, 0.02f, 0.94f, 0.12f });
        // Rows 0 and 1 are the pedals, so row 2 belongs to parameter 0 (see ParameterOf).
        for (int r = 0; r < 3; ++r)
            DrawRow(parent, mouse, r, 0.16f + 0.12f * float(r), 0.1f, r == 2);
        for (int p = 0; p < 3; ++p)
            DrawKnobFor(parent, mouse, p, Bounds { 0.05f + 0.31f * float(p), 0.55f, 0.28f, 0.28f });
    }
    else
    {
        if (panelTexture != nullptr)
            DrawSprite(MakeSprite(parent, Bounds { 0.0f, 0.0f, 1.0f, 1.0f }), panelTexture);
        DrawDeviceSelector(parent, mouse, Bounds { 0.03f, 0.02f, 0.94f, 0.07f });
        const int level = std::max(0, api.GetCurrentPatch().rackRows.load());
        // Gives 4 for up to two rack rows and 6 from three on, hence 9 or 11 selector rows sharing
        // 0.88 of the height.
        const int l = std::max(4, 2 * std::min(level, 3));
        const int rows = l + 5;
        const float rowHeight = 0.88f / float(rows);
        for (int r = 0; r < rows && r < kSelectors; ++r)
        {
            const float top = 0.11f + rowHeight * float(r);
            DrawRow(parent, mouse, r, top, rowHeight * 0.9f, r >= 2, r < 2);
            if (r < 2)
                DrawSprite(MakeSprite(parent, Bounds { 0.41f, top, 0.34f, rowHeight * 0.9f }),
                           r == 0 ? previousCaption : nextCaption);
        }
        // Knob p stands beside row p + 2, past the pedal rows. With l = 4 that is knobs 0 to 6
        // beside rows 2 to 8.
        for (int p = 0; p <= l + 2 && p < MidiControllerInput::kParameters; ++p)
            DrawKnobFor(parent, mouse, p, Bounds { 0.8f, 0.11f + rowHeight * float(p + 2), rowHeight, rowHeight });
    }
    OpenRequestedList(page);
}
