/*
 * Plays the notes held on a MIDI input as voices added behind those of the incoming frame.
 * HandleInput queues notes and controllers, and the processor drains them once per block into a
 * frame of its own that lasts from block to block. The module's ProcessFrame then copies the
 * incoming frame to output and appends the processor's voices. The block length has to reach the
 * processor's frame first, because its voices are updated with it. Device and modulation blocks
 * are saved with the patch.
 */
#include "modules/midi/MIDIDeviceModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NextVoiceId.h"
#include "modules/framework/PanelAppearance.h"
#include "modules/notes/NoteAdmission.h"

#include <algorithm>

namespace
{
using Voice = VoderirFrame::Voice;
constexpr int kLowestNote = 11;

// Note 10 is refused, 11 and 127 are accepted.
bool Playable(int note)
{
    return note >= kLowestNote && note <= 127;
}
}

// Separate from the MIDI Control module's object, and shared by all instances of this class.
ControllerToggles& MIDIDeviceModule::Toggles()
{
    static ControllerToggles toggles;
    return toggles;
}

MIDIDeviceModule::Processor::Processor(MIDIDeviceModule& owner, const ModulationDesc* processTable)
    : module(owner), table(processTable)
{
    frame.controllers.reserve(notes::controllerCapacity);
}

// Finds the voice by the id stored for the note, so a note-off without a voice changes nothing.
// The note indexes noteIds and must be 0 to 127, which ProcessFrame checks before calling.
void MIDIDeviceModule::Processor::NoteOff(int note)
{
    const int id = noteIds[size_t(note)];
    if (id != 0)
        frame.voices.RemoveVoice(id);
    noteIds[size_t(note)] = 0;
}

void MIDIDeviceModule::Processor::NoteOn(int note, int velocity)
{
    // Taken before the checks, so a refused note uses up an id too.
    const int id = NextVoiceId.fetch_add(1);
    if (!Playable(note))
        return;
    // A note struck again ends its older voice: its note-off will only ever find the newer one.
    if (noteIds[size_t(note)] != 0)
        NoteOff(note);
    // With all voices in use the new note is dropped. Its entry in noteIds is 0 at this point, so
    // the later note-off finds nothing to remove.
    if (frame.voices.LiveCount() > VoderirFrame::maxVoices - 1)
        return;
    Voice* v = frame.voices.AddVoice(Voice(id, note, float(velocity), float(note), false, 0));
    if (v == nullptr)
        return;
    v->age = 0;
    noteIds[size_t(note)] = id;
}

// The argument is not read; the module's ProcessFrame has already copied the block length into
// this frame.
const VoderirFrame* MIDIDeviceModule::Processor::ProcessFrame(const VoderirFrame*)
{
    MidiControllerInput& in = module.input;
    in.BeginBlock();
    in.DrainQueue([&](const juce::MidiMessage& m) {
        const int note = m.getNoteNumber();
        if (note < 0 || note > 127)
            return;
        // Many keyboards send a note-on with velocity 0 as a release. The false and true arguments
        // make the first test reject it and the second accept it.
        if (m.isNoteOn(false))
            NoteOn(note, m.getVelocity());
        else if (m.isNoteOff(true))
            NoteOff(note);
    });
    // Held voices are updated in each block, with or without new messages. Pitch and brightness
    // are handed back as they are.
    for (int i = 0; i < frame.voices.LiveCount(); ++i)
    {
        Voice& v = frame.voices.voices[i];
        v.Update(v.Pitch(), notes::LevelAtLeastOne(v.Level()), v.Brightness(), frame.durationInMs);
    }
    in.EndBlock();
    in.LearnParameter(table);
    return &frame;
}

MIDIDeviceModule::MIDIDeviceModule(ModuleAPI& moduleApi, const LoadData& data)
    : MIDIDeviceModule(moduleApi, data, MidiPortSystem::System())
{
}

// The device choice comes from the patch data, so RestoreState runs after the defaults and the
// device list are set up.
MIDIDeviceModule::MIDIDeviceModule(ModuleAPI& moduleApi, const LoadData& data, MidiPortSystem& portSystem, MidiClock c)
    : MidiInputModule(moduleApi, portSystem), processor(*this, moduleApi.GetProcessModulations(moduleApi.GetHost()))
{
    clock = c;
    output.controllers.reserve(notes::controllerCapacity);
    SetDefaultAssignments();
    RefreshDeviceList();
    RestoreState(data);
}

MIDIDeviceModule::~MIDIDeviceModule()
{
    // Closed before the members go, since HandleInput uses the queue and the clock.
    ClosePorts();
}

// Controllers pass through the toggles and notes go in as they are. Other messages, such as
// program changes, are dropped.
void MIDIDeviceModule::HandleInput(const juce::String& device, const juce::MidiMessage& message)
{
    if (message.isController())
        input.Push(Toggles().Apply(device, message, clock()));
    else if (message.isNoteOnOrOff())
        input.Push(message);
}

// A device chosen by name must match exactly, and a port with one of the listed names anywhere in
// its own is refused even then.
bool MIDIDeviceModule::MayOpen(const std::string& wanted, const std::string& port) const
{
    if (wanted == kAnyDevice)
        return MidiInputModule::MayOpen(wanted, port);
    const juce::String name(port);
    for (const char* p : { "Strandel", "Grumbel", "Fiorel", "Corvane", "Tessaly" })
        if (name.contains(p))
            return false;
    return port == wanted;
}

const VoderirFrame* MIDIDeviceModule::ProcessFrame(const VoderirFrame* input)
{
    VoderirFrame& notes = processor.Frame();
    if (input != nullptr)
        notes.durationInMs = input->durationInMs;
    processor.ProcessFrame(input);
    if (input != nullptr)
        output = *input;
    else
        output.voices.Clear();
    output.voices.numVoices = output.voices.LiveCount();
    // Incoming voices come first. If they leave two places, two held notes are added and the
    // others stay in the processor's frame, so they can join in a later block.
    for (int i = 0; i < notes.voices.LiveCount(); ++i)
    {
        const Voice& v = notes.voices.voices[i];
        if (Playable(v.note) && output.voices.LiveCount() < VoderirFrame::maxVoices)
            output.voices.AddVoice(v);
    }
    return &output;
}

PanelAppearance MIDIDeviceModule::Apperance()
{
    PanelAppearance a;
    a.width = 1.5f;
    return a;
}

bool MIDIDeviceModule::Save(ByteBuffer& writer, FileTree*)
{
    const std::string device = StorableDeviceName();
    if (!device.empty())
        writer.AppendKeyString("device : ", ("\"" + device + "\"").c_str(), true);
    WriteParameterBlocks(writer, kShownParameters);
    return true;
}

// The device line and the blocks may come in any order, because k counts only "Modulation"
// children. Without a device line the current choice stays.
bool MIDIDeviceModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    int k = 0;
    for (int i = 0; i < data.tree->GetNumChildren(); ++i)
    {
        const TreeTextNode* child = data.tree->GetChild(i);
        if (child == nullptr)
            continue;
        if (child->name == "device" && child->GetNumChildren() == 1 && child->GetChild(0) != nullptr)
        {
            std::string name = child->GetChild(0)->GetText(false);
            if (StripQuotesInPlace(name))
                ChooseDevice(name);
        }
        else if (child->value == "Modulation" && k < MidiControllerInput::kParameters)
            ReadParameterBlock(*child, k++);
    }
    for (int i = 0; i < kSelectors; ++i)
    {
        CC(i).currentlyDrawnIndex = -1;
        Latch(i).currentlyDrawnIndex = -1;
    }
    return true;
}

void MIDIDeviceModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    DrawDeviceSelector(parent, mouse, Bounds { 0.03f, 0.1f, 0.94f, 0.12f });
    // The rows start at 0.25, 0.49 and 0.73, each with its knob to the right.
    for (int p = 0; p < kShownParameters; ++p)
    {
        const float top = 0.25f + 0.24f * float(p);
        DrawRow(parent, mouse, p, top, 0.1f, true);
        DrawKnobFor(parent, mouse, p, Bounds { 0.78f, top, 0.2f, 0.2f });
    }
    OpenRequestedList(page);
}
