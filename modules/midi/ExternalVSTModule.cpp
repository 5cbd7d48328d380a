/*
 * Runs a hosted plug-in as a module: incoming MIDI and the audio block pass through the plug-in,
 * and its output is blended over the dry signal. DeliverMIDI is the audio path; it first applies
 * the program choice and knob moves that the panel left in an atomic and a fifo, then sets cabled
 * parameters, then processes the block. The panel code paints and edits four knob slots, whose
 * label, binding and value change under knobLock when a slot is assigned or unbound. Save and Load
 * carry these slots, the MIDI settings and the plug-in's own state through the patch text.
 */
#include "modules/midi/ExternalVSTModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/midi/ParameterLearning.h"
#include "modules/midi/ParameterSelectorView.h"
#include "modules/midi/PluginStateText.h"
#include "modules/midi/PluginText.h"
#include "modules/framework/GlobalFPS.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
// Decimal text with optional leading blanks, sign and trailing characters; no number reads as 0.
long ParseInt(const std::string& text)
{
    // strtol sets errno only on failure, so it is cleared first, or an old ERANGE would spoil a
    // good number. An overflowing number is pulled in to half the long range, which keeps its sign
    // and leaves callers room to negate or offset it.
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return errno == ERANGE ? (v < 0 ? LONG_MIN / 2 : LONG_MAX / 2) : v;
}

// Yields the text of the node's first child. A node without children gives an empty string, which
// ParseInt reads as 0.
std::string Value(const TreeTextNode& node)
{
    return node.GetNumChildren() > 0 ? node.GetChild(0)->GetText(false) : std::string {};
}

// Two characters are required because in a lone quote the first and last character are the same
// one. Text without a full pair of quotes comes back unchanged.
std::string Unquoted(const std::string& s)
{
    return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
}
}

ExternalVSTModule::ExternalVSTModule(ModuleAPI& moduleApi, juce::AudioPluginInstance* hosted, int numInputs,
                                     int numOutputs, bool acceptsMidi, bool showAssign, const LoadData& data)
    : AbstractMIDIOutputModule(moduleApi, acceptsMidi), plugin(hosted), inputChannels(numInputs),
      outputChannels(numOutputs), showAssignSlots(showAssign)
{
    // The MIDI settings and slot bindings live in processor, which Load and the assignment methods
    // use without a null check, so it has to exist before any state is restored.
    CreateProcessor();
    showFormat = showExpression = acceptsMidi;
    const int channels = std::max(inputChannels, outputChannels);
    // The plug-in works in place on one buffer, so the larger of the two counts decides: 2 inputs
    // and 6 outputs need 6 channels. A count outside 1 to 64 leaves the buffer empty; RunPlugin
    // tests for that and returns without calling the plug-in.
    if (channels > 0 && channels <= kScratchChannels)
    {
        scratchChannels.setSize(channels, kScratchSamples);
        scratchChannels.clear();
    }
    programFace = api.CreateTexture(1);
    for (int slot = 0; slot < kKnobSlots; ++slot)
    {
        placeholders[slot] = api.CreateTexture(1);
        pendingCaptions[slot] = "?";
    }
    programs.RefreshPrograms();
    RestoreState(data);
}

ExternalVSTModule::~ExternalVSTModule()
{
    CloseLearning();
}

// Teardown comes through here twice, first from the hosting processor while the plug-in still
// exists and then from the module's destructor after it is freed. The pointer is kept, so
// ParameterLearning::Close has to accept a repeated call and must not touch the parameters the
// second time.
void ExternalVSTModule::CloseLearning()
{
    const std::lock_guard<std::mutex> l(learningLock);
    if (learning != nullptr)
        learning->Close();
}

std::string ExternalVSTModule::StateFileName() const
{
    // Host 7 gives "plugin 7.bin". The host number keeps the states of several plug-ins apart in
    // one archive, and ReadState recognises a file name by the .bin ending, so the two must change
    // together.
    return "plugin " + std::to_string(int(api.GetHost())) + ".bin";
}

bool ExternalVSTModule::IsSwitchedOff()
{
    // Without modulations the module counts as on. The same control is also the continuous wet
    // share in RunPlugin, so a setting of 0.4 counts as off here although it would still mix in 40
    // percent.
    return modulations != nullptr && modulations[kSwitch].Value() < 0.5;
}

void ExternalVSTModule::Reset()
{
    programsStale.store(true);
}

// AbstractFifo works without a lock for one writer and one reader, so only one thread may push
// here while the audio thread drains in ApplyPending. A full queue returns false and drops the
// change.
bool ExternalVSTModule::PushKnobChange(int parameter, float value)
{
    int start1, size1, start2, size2;
    queue.prepareToWrite(1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false;
    changes[size1 > 0 ? start1 : start2] = { parameter, value };
    queue.finishedWrite(1);
    return true;
}

void ExternalVSTModule::AssignParameter(int slot, int parameterIndex, const char* name, float value)
{
    if (parameterIndex < 0 || slot < 0 || slot >= kKnobCount)
        return;
    {
        const std::lock_guard<std::mutex> guard(knobLock);
        // The label goes into the patch text between quotes.
        knobs[slot] = { true, plugin_text::StorableLabel(name != nullptr ? name : "") };
        processor->bindings[slot].exchange(parameterIndex);
        if (modulations != nullptr)
            modulations[kFirstKnob + slot].SetValue(std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f);
    }
    // Drawing stays outside the locked block: PaintKnobWidget takes knobLock again through HasKnob
    // and KnobLabel, and a std::mutex locked twice by one thread would hang.
    DrawParameter(kFirstKnob + slot, GetParameterTexture(kFirstKnob + slot), false);
    assigningSlot = -1;
}

std::string ExternalVSTModule::KnobLabel(int slot) const
{
    const std::lock_guard<std::mutex> guard(knobLock);
    return knobs[slot].label;
}

bool ExternalVSTModule::HasKnob(int slot) const
{
    const std::lock_guard<std::mutex> guard(knobLock);
    return knobs[slot].present;
}

void ExternalVSTModule::AssignCC(int slot, int controller)
{
    // Controllers share the binding integer with plug-in parameters by being stored negated, so
    // controller 74 becomes -74. Controller 0 has to be refused, as its negation would read as
    // parameter 0.
    if (controller < 1 || controller > 127 || slot < 0 || slot >= kKnobCount)
        return;
    {
        const std::lock_guard<std::mutex> guard(knobLock);
        knobs[slot] = { true, "CC " + std::to_string(controller) };
        processor->bindings[slot].exchange(-controller);
        if (modulations != nullptr)
            modulations[kFirstKnob + slot].SetValue(0.5);
    }
    DrawParameter(kFirstKnob + slot, GetParameterTexture(kFirstKnob + slot), false);
}

bool ExternalVSTModule::Save(ByteBuffer& writer, FileTree* resources)
{
    AbstractProcessor& p = *processor;
    if (hasMidiSection)
    {
        const bool mpe = p.mpe.load(), multi = p.multiChannel.load();
        // MPE is tested before multichannel because Load switches both flags on for MPE; the other
        // order would save an MPE patch as multichannel.
        writer.AppendKeyString("mode : ", mpe ? "MPE" : (multi ? "multichannel" : "legacy"), true);
        writer.AppendKeyInt("bendrange : ", p.bendRange.load(), true);
        writer.AppendKeyInt("channelpressure : ", p.pressureMode.load(), true);
        // A channel is written only in legacy mode. Its number is stored counting from 1, which
        // Load undoes by subtracting 1.
        if (!mpe && !multi)
        {
            if (modulations != nullptr && modulations[kChannel].IsCable())
                WriteParameter(writer, "midi channel", kChannel);
            else
                writer.AppendKeyInt("midi channel : ", Channel().Get() + 1, true);
        }
        WriteParameter(writer, "enable", kSwitch);
        WriteParameter(writer, "strike", kStrike);
        WriteParameter(writer, "pressure", kPressure);
        WriteParameter(writer, "cc74", kBrightness);
        WriteParameter(writer, "glide", kGlide);
    }

    writer.AppendString("widgets :\n");
    writer.AppendString("{\n");
    // Every slot writes a block, even an empty one, because ReadWidgets takes the slot number from
    // the position of the block. Leaving out an unused slot would move the later knobs down.
    for (int slot = 0; slot < kKnobCount; ++slot)
    {
        writer.AppendString(("knob" + std::to_string(slot) + " : Knob\n").c_str());
        writer.AppendString("{\n");
        // The label, binding and value of one assignment are read together: an assignment made
        // meanwhile on the render thread changes all three under the same lock.
        const std::lock_guard<std::mutex> guard(knobLock);
        const std::string& label = knobs[slot].label;
        if (knobs[slot].present && !label.empty())
        {
            const int b = p.bindings[slot].load();
            // Undoes the shared encoding: -74 is written as "cc : 74" and 12 as "parameter : 12".
            // Any other value writes no binding line.
            if (b >= -127 && b <= -1)
                writer.AppendKeyInt("cc : ", -b, true);
            else if (b >= 0)
                writer.AppendKeyInt("parameter : ", b, true);
            writer.AppendKeyString("label : ", ("\"" + label + "\"").c_str(), true);
            WriteParameter(writer, "value", kFirstKnob + slot);
        }
        writer.AppendString("}\n");
    }
    writer.AppendString("}\n");

    if (plugin == nullptr)
        return true;
    juce::MemoryBlock block;
    plugin->getStateInformation(block);
    if (block.getSize() == 0)
        return true;
    // With an archive the state goes into its own file, and the text names that file only if the
    // write succeeded. Without one, up to 100 bytes are put inline as Base64, while a larger state
    // only shows a message. Save still returns true, so the rest of the patch is kept.
    if (resources != nullptr)
    {
        const std::string name = StateFileName();
        if (resources->WriteFile(name, block.getData(), int(block.getSize())))
            writer.AppendKeyString("state : ", ("\"" + name + "\"").c_str(), true);
    }
    else if (block.getSize() > size_t(kInlineStateBytes))
        api.ShowMessage(kCannotShare);
    else
        writer.AppendKeyString("state : ", ("\"" + block.toBase64Encoding().toStdString() + "\"").c_str(), true);
    return true;
}

void ExternalVSTModule::ReadState(const std::string& quoted, const LoadData& data)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return;
    const std::string text = Unquoted(quoted);
    // One "state" key serves both forms: short text ending in .bin is a file name, and anything
    // else goes to the inline decoder.
    if (text.size() <= 99 && text.size() >= 4 && text.compare(text.size() - 4, 4, ".bin") == 0)
    {
        FileTree* folder = data.folder; // the module folder of the patch being read
        // The name comes from the patch: it must stay inside the module folder.
        if (folder == nullptr || !plugin_state::IsBareFileName(text))
            return;
        ByteBuffer bytes;
        const std::string error = folder->ReadFile(text, bytes);
        if (!error.empty())
            api.ShowMessage(error);
        else if (plugin != nullptr && bytes.GetLength() > 0) // a missing file keeps the current state
            plugin->setStateInformation(bytes.GetData(), bytes.GetLength());
        return;
    }
    juce::MemoryBlock block;
    // setStateInformation takes its size as an int, so a larger block is refused before the cast
    // could wrap.
    if (plugin_state::DecodeInline(text, block) && plugin != nullptr && block.getSize() <= size_t(INT_MAX))
        plugin->setStateInformation(block.getData(), int(block.getSize()));
}

void ExternalVSTModule::ReadWidgets(const TreeTextNode& widgets)
{
    if (const TreeTextNode* width = widgets.FindChild("Width"))
    {
        const long w = ParseInt(Value(*width));
        // Widths run from 2 to 8: 12 becomes 8, 5 stays 5, and 1 or unreadable text becomes 2.
        // PaintBackground and DrawKnobGrid compare this float exactly with 4 and 3, which works
        // because it is always a whole number.
        panelWidth = w > 8 ? 8.0f : (w < 3 ? 2.0f : float(w));
    }
    const ModulationDesc plain(ModulationDesc::ZERO);
    for (int n = 0; n < widgets.GetNumChildren() && n < kKnobCount; ++n)
    {
        const TreeTextNode& knob = *widgets.GetChild(n);
        if (knob.value != "Knob")
            continue;
        Knob built { true, Unquoted(knob.GetChildValue("label", false)) };
        if (const TreeTextNode* value = knob.FindChild("value"))
            ReadParameter(*value, kFirstKnob + n, plain);
        // The parameter line is looked for first, so a block that has both lines is bound to the
        // parameter and its cc line is ignored. A block with neither leaves the slot's label and
        // binding as they were.
        if (const TreeTextNode* parameter = knob.FindChild("parameter"))
        {
            const long v = ParseInt(Value(*parameter));
            if (v >= 0 && v <= 999)
                processor->bindings[n].exchange(int(v));
            const std::lock_guard<std::mutex> guard(knobLock);
            knobs[n] = built;
        }
        else if (const TreeTextNode* cc = knob.FindChild("cc"))
        {
            const long v = ParseInt(Value(*cc));
            if (v >= 1 && v <= 127)
                processor->bindings[n].exchange(int(-v));
            const std::lock_guard<std::mutex> guard(knobLock);
            knobs[n] = built;
        }
    }
}

bool ExternalVSTModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    // The plug-in's state is restored before the loop over the other keys, wherever it stands in
    // the text. Only a node with exactly one child is accepted.
    if (const TreeTextNode* state = data.tree->FindChild("state"))
        if (state->GetNumChildren() == 1)
            ReadState(state->GetChild(0)->GetText(false), data);

    AbstractProcessor& p = *processor;
    for (const auto& child : data.tree->children)
    {
        const std::string& key = child->name;
        const std::string value = Value(*child);
        if (key == "mode")
        {
            // Both flags are written on each mode line, so "legacy" or an unknown word clears them
            // and nothing is left over from an earlier patch.
            p.mpe.exchange(value == "MPE");
            p.multiChannel.exchange(value == "MPE" || value == "multichannel");
        }
        else if (key == "bendrange")
            p.bendRange.exchange(int(std::clamp(ParseInt(value), 0L, long(kMaxBendRange))));
        else if (key == "channelpressure")
            p.pressureMode.exchange(int(std::clamp(ParseInt(value), 0L, 2L)));
        else if (key == "midi channel")
        {
            // A cable is restored as a connection, and a plain number from 1 to 16 is spread over
            // 0 to 1: channel 10 gives 9 / 15 = 0.6. Text without a number reads as 0, which gives
            // -1 / 15 and is clamped to 0, the same as channel 1.
            if (child->value == "Cable")
            {
                const int host = child->GetInt("host", -1), parameter = child->GetInt("parameter", -1);
                if (host >= 0 && parameter >= 0)
                    api.Connect(host, parameter, api.GetHost(), kChannel);
            }
            else if (modulations != nullptr)
                modulations[kChannel].SetValue(std::clamp((double(ParseInt(value)) - 1.0) / 15.0, 0.0, 1.0));
        }
        else if (key == "enable")
            ReadParameter(*child, kSwitch, ModulationDesc(ModulationDesc::ZERO));
        else if (key == "strike")
            ReadParameter(*child, kStrike, ModulationDesc(ModulationDesc::STRIKE));
        else if (key == "pressure")
            ReadParameter(*child, kPressure, ModulationDesc(ModulationDesc::PRESSURE));
        else if (key == "cc74")
            ReadParameter(*child, kBrightness, ModulationDesc(ModulationDesc::BRIGHTNESS));
        else if (key == "glide")
            ReadParameter(*child, kGlide, ModulationDesc(ModulationDesc::ZERO));
        else if (key == "widgets")
            ReadWidgets(*child);
    }
    return true;
}

void ExternalVSTModule::ApplyPending()
{
    // The exchange takes the choice once, and of several choices made between two blocks only the
    // last survives. The index is checked again here because the selector shows at least one item
    // even when the plug-in reports no programs.
    const int program = pendingProgram.exchange(-1);
    if (program >= 0 && program < plugin->getNumPrograms())
        plugin->setCurrentProgram(program);

    const auto& parameters = plugin->getParameters();
    int start1, size1, start2, size2;
    // The count is read once, so changes pushed meanwhile wait for the next block. The ready
    // entries may wrap round the end of the array and then come as two ranges: 5 entries from
    // index 98 are read as 98 to 99 and then 0 to 2. They follow the program change, so knob moves
    // land on top of the new program.
    const int ready = queue.getNumReady();
    queue.prepareToRead(ready, start1, size1, start2, size2);
    auto apply = [&](int start, int size) {
        for (int i = start; i < start + size; ++i)
            if (changes[i].parameter >= 0 && changes[i].parameter < parameters.size())
                parameters[changes[i].parameter]->setValue(std::clamp(changes[i].value, 0.0f, 1.0f));
    };
    apply(start1, size1);
    apply(start2, size2);
    queue.finishedRead(size1 + size2);
}

void ExternalVSTModule::RunPlugin(SignalBuffer& audio, juce::MidiBuffer& midi)
{
    const int channels = std::max(inputChannels, outputChannels);
    if (channels < 1 || channels > kScratchChannels || scratchChannels.getNumChannels() < channels)
        return;
    const float mix = modulations != nullptr ? float(std::clamp(processModulations != nullptr
                                                                    ? processModulations[kSwitch].Value()
                                                                    : 1.0,
                                                                0.0, 1.0))
                                             : 1.0f;
    float* dry[2] = {};
    int n = 0;
    if (channels == 1)
    {
        MonoBlock* m = audio.AsMono();
        dry[0] = m->samples;
        n = m->count;
    }
    else
    {
        StereoBlock* s = audio.AsStereo();
        dry[0] = s->left;
        dry[1] = s->right;
        n = s->count;
    }
    // The scratch buffer holds 256 samples per channel, so the clamp keeps the copies below inside
    // it.
    n = std::clamp(n, 0, kScratchSamples);
    const int mixed = channels == 1 ? 1 : 2;
    for (int c = 0; c < mixed; ++c)
        scratchChannels.copyFrom(c, 0, dry[c], n);
    juce::AudioBuffer<float> view(scratchChannels.getArrayOfWritePointers(), channels, n);
    plugin->processBlock(view, midi);
    // The dry samples are still in the rack's block, since the plug-in worked on a copy. With a
    // mix of 0.25, a dry 0.8 and a wet 0.4 give 0.6 + 0.1 = 0.7.
    for (int c = 0; c < mixed; ++c)
    {
        const float* wet = scratchChannels.getReadPointer(c);
        for (int i = 0; i < n; ++i)
            dry[c][i] = dry[c][i] * (1.0f - mix) + wet[i] * mix;
    }
}

void ExternalVSTModule::DeliverMIDI(SignalBuffer& audio, const VoderirFrame& frame, const juce::MidiBuffer& in,
                                    juce::MidiBuffer& out)
{
    out.clear();
    if (plugin == nullptr)
        return;
    // The events are copied because processBlock may change the buffer it is given. What the
    // caller finds in out afterwards is whatever the plug-in left there.
    for (const juce::MidiMessageMetadata m : in)
        out.addEvent(m.data, m.numBytes, m.samplePosition);
    displayBeat.store(float(api.GetPlayHead().beats), std::memory_order_relaxed);
    // Queued panel changes go in before the cables below, so a cabled parameter ends up with the
    // cable's value for this block.
    ApplyPending();

    // Knob cables follow the loudest voice: the first unless a later one is louder.
    const VoderirFrame::Voice* reference = nullptr;
    float best = 0.0f;
    for (int i = 0; i < frame.voices.LiveCount(); ++i)
    {
        const float level = std::max(frame.voices.voices[i].Level(), 1.0f);
        if (level > best)
        {
            best = level;
            reference = &frame.voices.voices[i];
        }
    }
    const VoderirFrame::Voice none;
    // With no live voice the cables are evaluated against a default voice, so reference is never
    // null in the loop below.
    if (reference == nullptr)
        reference = &none;
    const auto& parameters = plugin->getParameters();
    for (int slot = 0; slot < kKnobCount && processModulations != nullptr; ++slot)
    {
        const int b = processor->bindings[slot].load();
        const ModulationDesc& d = processModulations[kFirstKnob + slot];
        if (b >= 0 && b < parameters.size() && d.IsCable())
            parameters[b]->setValue(d.ValueForVoice(reference, (reference->age - 1) * std::max(audio.count, 0),
                                                    float(sampleRate), GetDisplayBeat()));
    }
    RunPlugin(audio, out);
}

// ---- the panel ------------------------------------------------------------------------------

void ExternalVSTModule::ProgramSelector::RefreshPrograms()
{
    juce::AudioPluginInstance* p = module.plugin;
    if (p == nullptr)
        return;
    const int n = p->getNumPrograms();
    // At least one item is kept, so a plug-in without programs shows the single entry SHOW EDITOR.
    // As soon as it reports a program, the loop overwrites that first entry with the program's
    // name.
    count = std::clamp(n, 1, kMaxPrograms);
    names[0] = kShowEditor;
    for (int i = 0; i < std::min(n, kMaxPrograms); ++i)
        names[i] = plugin_text::Displayable(p->getProgramName(i), kProgramNameLength);
    current = std::clamp(p->getCurrentProgram(), 0, count - 1);
}

void ExternalVSTModule::ProgramSelector::DoAction(int i)
{
    if (i < 0 || i >= count)
        return;
    current = i;
    // The audio thread hands it to the plug-in at its next block start.
    module.ChooseProgram(i);
}

void ExternalVSTModule::PaintBackground(const std::string& title)
{
    AbstractMIDIOutputModule::PaintBackground(title);
    if (captionTexture == nullptr)
        return;
    // Clearing comes before the tests, so a caption painted at width 4 disappears when the panel
    // no longer qualifies for it.
    captionTexture->Clear();
    if (!hasMidiSection || plugin == nullptr || panelWidth != 4.0f)
        return;
    const float raise = Style().flat ? 0.05f : 0.025f;
    captionTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.1f, 0.02f, 0.6f);
    captionTexture->DrawText(kCaption, Bounds { 0.05f, 0.1f - raise, 0.9f, 0.8f }, 1.0f, 4, 0);
}

bool ExternalVSTModule::PaintKnobWidget(int slot, Texture* tex, bool focused)
{
    if (tex == nullptr || slot < 0 || slot >= kKnobSlots || !HasKnob(slot))
        return false;
    const std::string label = KnobLabel(slot);
    tex->Clear();
    const ModulationDesc* d = modulations != nullptr ? &modulations[kFirstKnob + slot] : nullptr;
    // A cabled knob has no single value to show, so only its label is drawn.
    if (d == nullptr || d->IsCable())
    {
        tex->DrawKnobLabel(focused ? 1 : 0, false, Style(), label.c_str());
        return true;
    }
    // The dial needs one number, so an envelope shows its highest level: 0.2, 0.9 and 0.5 show as
    // 0.9. A result that is not finite is drawn as 0.
    float shown = float(d->Value());
    if (d->kind == ModulationDesc::LOW_VALUE)
        shown = 1.0f;
    else if (d->kind == ModulationDesc::ADSR || d->kind == ModulationDesc::EXPONENTIAL
             || d->kind == ModulationDesc::EXPONENTIAL_TIMED)
        shown = std::max({ d->low, d->high, d->level3 });
    if (!std::isfinite(shown))
        shown = 0.0f;
    ParameterFace face;
    face.kind = ParameterFace::valueLabel;
    face.focused = focused;
    face.value = shown;
    face.caption = label;
    DrawFace(tex, face);
    return true;
}

// Takes the cable off first, then clears label, binding and value in one locked step, so a save
// running meanwhile sees the slot either whole or empty. The texture is wiped after the lock is
// released.
void ExternalVSTModule::Unbind(int slot)
{
    api.Disconnect(api.GetHost(), kFirstKnob + slot, 0);
    {
        const std::lock_guard<std::mutex> guard(knobLock);
        knobs[slot] = {};
        processor->bindings[slot].exchange(kUnbound);
        if (modulations != nullptr)
            modulations[kFirstKnob + slot].SetValue(0.0);
    }
    if (Texture* t = GetParameterTexture(kFirstKnob + slot))
        t->Clear();
}

void ExternalVSTModule::OpenAssignmentPage(int slot, RenderComponent& page)
{
    if (slot < 0 || slot >= kKnobCount)
        return;
    assigningSlot = slot;
    std::shared_ptr<ParameterLearning> hold;
    {
        const std::lock_guard<std::mutex> l(learningLock);
        if (learning != nullptr)
            learning->Close(); // an earlier page stops listening
        std::vector<juce::AudioProcessorParameter*> listened;
        if (plugin != nullptr)
            for (auto* p : plugin->getParameterTree().getParameters(true))
                listened.push_back(p);
        // The module and the view share ownership. The module can therefore close the hold while
        // the page is still open, and a page keeps its own hold valid after a later page has
        // replaced the module's pointer.
        learning = hold = std::make_shared<ParameterLearning>(std::move(listened));
    }
    page.OpenView(new ParameterSelectorView(*this, slot, plugin != nullptr ? &plugin->getParameterTree() : nullptr,
                                            page, std::move(hold)));
}

void ExternalVSTModule::DrawKnobGrid(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    const float x0 = !hasMidiSection ? 0.0f : (panelWidth == 3.0f ? 0.33f : 0.25f);
    const float w = !hasMidiSection ? 1.0f : (panelWidth == 3.0f ? 0.67f : 0.5f);
    const Canvas2::Style& style = Style();
    // The "?" captions set in the constructor are painted on the first pass that finds a texture
    // and then emptied, so the work is not repeated each frame.
    for (int slot = 0; slot < kKnobSlots; ++slot)
        if (!pendingCaptions[slot].empty() && placeholders[slot] != nullptr)
        {
            placeholders[slot]->Clear();
            placeholders[slot]->DrawLabelButton(pendingCaptions[slot], false, style, 1, 0);
            pendingCaptions[slot].clear();
        }
    // Two rows of two below the selector band.
    const float top = 0.33f, cellH = 0.215f; // above the main switch
    for (int slot = 0; slot < kKnobCount; ++slot)
    {
        // Without a MIDI section, slot 3 falls in column 1 and row 1: x = 0.5 and y = 0.33 + 0.215
        // = 0.545, so it ends at 0.76.
        const Bounds cell { x0 + w * 0.5f * float(slot % 2), top + cellH * float(slot / 2), w * 0.5f, cellH };
        const int parameter = kFirstKnob + slot;
        if (HasKnob(slot) && modulations != nullptr)
        {
            const Sprite knob = MakeSprite(parent, cell, 1.0f);
            // Holding a knob unbinds it once timeHeld reaches the frame rate, for example 60 at 60
            // frames per second. The floor of 2 covers a rate of 0 or 1. The continue keeps the
            // same press from turning the knob that was just cleared.
            if (mouse.pressed != 0 && mouse.Over(knob) && mouse.timeHeld >= std::max(2, int(globalFPS.load())))
            {
                Unbind(slot);
                mouse.mute = 1;
                continue;
            }
            if (api.Knob(knob, parameter, modulations[parameter], mouse))
            {
                // Only a knob bound to a plug-in parameter is queued for the audio thread. For a
                // controller binding the new value just stays in modulations.
                const int b = processor->bindings[slot].load();
                if (b >= 0)
                    PushKnobChange(b, float(modulations[parameter].Value()));
                DrawParameter(parameter, GetParameterTexture(parameter), true);
            }
            DrawSprite(knob, GetParameterTexture(parameter), 0.0f);
            api.RegisterWidget(api.GetHost(), parameter, knob);
        }
        else if (showAssignSlots)
        {
            const Sprite button = MakeSprite(parent, cell, 1.0f).SubSprite(Bounds { 0.025f, 0.025f, 0.95f, 0.95f });
            DrawSprite(button, placeholders[slot], mouse.Over(button) ? 1.0f : 0.0f);
            if (mouse.Click() && mouse.Over(button))
            {
                mouse.mute = 1;
                OpenAssignmentPage(slot, page);
            }
        }
    }
}

void ExternalVSTModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    AbstractMIDIOutputModule::DrawControls(parent, mouse, page);
    if (programFace != nullptr)
    {
        const Sprite s = MakeSprite(parent, hasMidiSection ? Bounds { 0.27f, 0.11f, 0.46f, 0.21f }
                                                           : Bounds { 0.04f, 0.11f, 0.92f, 0.21f });
        if (mouse.Click() && mouse.Over(s) && mouse.dragging == 0)
            api.RunCommand(api.GetHost(), 0, "");
        programs.DrawSelector(api, s, programFace, mouse, Style(), -1);
    }
    DrawKnobGrid(parent, mouse, page);
    DrawSyncSwitch(parent, mouse, GetDisplayBeat());
    DrawMainSwitch(parent, mouse);
}
