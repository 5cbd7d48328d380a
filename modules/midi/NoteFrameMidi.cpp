/*
 * Turns the change from one voice frame to the next into the MIDI messages of a block. Ended
 * voices are first paired with newly started ones as legato transitions; then notes are ended,
 * carried over or given a channel, and the voices that hold a note send their controllers, bend,
 * pressure and note-on. The note map remembers the channel and note of a voice between calls, and
 * the optional cache the controller values last sent, so the caller must pass the same ones for
 * successive blocks. Messages are all placed at sample 0, so the order of the Send calls is the
 * order the receiver sees.
 */
#include "modules/midi/NoteFrameMidi.h"

#include "modules/framework/ModulationDesc.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
// Channel 1 carries the voice-independent controllers when notes have channels of their own, which
// leaves eight channels and so at most eight such notes at once.
constexpr int kFirstNoteChannel = 2;
constexpr int kLastNoteChannel = 9;

// A value on the 0..127 scale rounded half up and limited; NaN gives the lowest value.
int MidiValue(double scaled, int lowest, int highest)
{
    const double r = std::floor(scaled + 0.5);
    // The negated comparison is what catches NaN, before the conversion to int. Example: 0.5 * 127
    // = 63.5 becomes 64.
    if (!(r >= lowest))
        return lowest;
    return r > highest ? highest : int(r);
}

int NoteNumber(int note)
{
    return std::clamp(note, 0, 127);
}

bool Active(const ControllerMapping& m)
{
    // Number 0 means an unused mapping. The upper bound also keeps the number valid as an index
    // into the controller cache.
    return m.number > 0 && m.number <= 127 && m.source != nullptr;
}

bool Present(const ModulationDesc* d)
{
    return d != nullptr && d->kind != ModulationDesc::NONE;
}

// What the knob is set to. A voice-driven kind such as BRIGHTNESS evaluates to 0 at a beat time,
// so its beat-time value cannot tell whether the knob is up; a cable has no knob of its own.
double KnobSetting(const ModulationDesc& d)
{
    return d.IsCable() ? d.Value() : double(d.HighestValue());
}

struct Translation
{
    const VoderirFrame& frame;
    SoundingNoteMap& notes;
    juce::MidiBuffer& out;
    const FrameToMidiSettings& s;
    MidiControllerCache* cache;

    void Send(const juce::MidiMessage& m) { out.addEvent(m, 0); }

    float VoiceValue(const ModulationDesc& d, const VoderirFrame::Voice& v) const
    {
        // Age counts blocks from 1, so a voice in its first block starts at 0; at age 3 with
        // 64-sample blocks the offset is 128.
        const int start = (v.age - 1) * s.blockSamples;
        return d.ValueForVoice(&v, start, float(s.sampleRate), s.playPosition);
    }

    int Velocity(const VoderirFrame::Voice& v) const
    {
        // The lower limit is 1 because a note-on with velocity 0 is read as a note-off.
        if (s.strikeSource != nullptr)
            return MidiValue(double(VoiceValue(*s.strikeSource, v)) * 127.0, 1, 127);
        return MidiValue(v.strike, 1, 127);
    }

    void Controller(int channel, int number, int value)
    {
        if (cache != nullptr)
        {
            int32_t& cached = cache->values[number][channel - 1];
            const bool same = cached == value;
            cached = value;
            // Marked even when the value is unchanged and not sent; otherwise the sweep at the end
            // of ConvertFrameToMIDI would reset a controller that is still in use.
            cache->seen[number][channel - 1] = true;
            if (same)
                return;
        }
        Send(juce::MidiMessage::controllerEvent(channel, number, value));
    }

    int FreeChannel() const
    {
        for (int ch = kFirstNoteChannel; ch <= kLastNoteChannel; ++ch)
            if (!notes.HoldsChannel(ch))
                return ch;
        // Zero means that no channel is free; the caller then makes no map entry, and the voice
        // sends nothing.
        return 0;
    }
};
}

const SoundingNoteMap::Entry* SoundingNoteMap::Find(int id) const
{
    for (int i = 0; i < count; ++i)
        if (entries[i].id == id)
            return &entries[i];
    return nullptr;
}

bool SoundingNoteMap::Set(int id, int channel, int note)
{
    for (int i = 0; i < count; ++i)
        if (entries[i].id == id)
        {
            entries[i] = { id, channel, note };
            return true;
        }
    // Reached only for an id not yet in the map, so a full map still accepts a change to an
    // existing entry.
    if (count == capacity)
        return false;
    entries[count++] = { id, channel, note };
    return true;
}

void SoundingNoteMap::Erase(int id)
{
    for (int i = 0; i < count; ++i)
        if (entries[i].id == id)
        {
            // The last entry fills the gap, so order is not kept and a pointer obtained from
            // Find() may now show another voice. Copy an entry before erasing if it is needed
            // afterwards.
            entries[i] = entries[--count];
            return;
        }
}

bool SoundingNoteMap::HoldsChannel(int channel) const
{
    for (int i = 0; i < count; ++i)
        if (entries[i].channel == channel)
            return true;
    return false;
}

bool VoiceIdList::Insert(int id)
{
    if (count == capacity)
        return false;
    // Shifts larger ids up to keep the list ascending: 5 put into 3, 7 gives 3, 5, 7. Duplicates
    // are not refused here; the callers check with Contains().
    int at = count;
    while (at > 0 && ids[at - 1] > id)
    {
        ids[at] = ids[at - 1];
        --at;
    }
    ids[at] = id;
    ++count;
    return true;
}

bool VoiceIdList::Contains(int id) const
{
    return std::find(ids, ids + count, id) != ids + count;
}

bool VoiceIdList::Append(int id)
{
    if (count == capacity)
        return false;
    ids[count++] = id;
    return true;
}

void VoiceIdList::Remove(int id)
{
    int* end = std::remove(ids, ids + count, id);
    count = int(end - ids);
}

int SemitonesToPitchBend(double semitones, int bendRange)
{
    if (bendRange < 1 || std::isnan(semitones))
        return 8192;
    // The limit keeps the result within 14 bits: with a range of 2, one semitone gives 12288 and
    // two give 16383, where an unlimited ratio of 1 would give 16384.
    const double r = std::clamp(semitones / bendRange, -0.9999, 0.9999);
    return int(std::floor((r + 1.0) * 8192.0 + 0.5));
}

// Fills released with voices gone since the previous frame and started with voices of age 1, then
// repeatedly moves the closest matching couple into pairs. What remains in the two lists are the
// ordinary note ends and starts. With a limit of 12, a start at 62 and releases at 60 and 67, the
// pair is 62 with 60, and 67 stays released.
void MatchLegatoTransitions(const VoderirFrame& frame, const VoderirFrame& previous, VoiceIdList& released,
                            LegatoPairList& pairs, VoiceIdList& started, int legatoLimit)
{
    released.count = 0;
    started.count = 0;
    pairs.count = 0;
    for (int i = 0, n = previous.voices.LiveCount(); i < n; ++i)
    {
        const int id = previous.voices.voices[i].id;
        if (frame.voices.FindVoice(id) == nullptr && !released.Contains(id))
            released.Insert(id);
    }
    for (int i = 0, n = frame.voices.LiveCount(); i < n; ++i)
        if (frame.voices.voices[i].age == 1 && !started.Contains(frame.voices.voices[i].id))
            started.Insert(frame.voices.voices[i].id);

    while (released.count > 0 && started.count > 0)
    {
        int bestStarted = -1, bestReleased = -1;
        double best = 0.0;
        for (int a = 0; a < started.count; ++a)
        {
            const VoderirFrame::Voice* s = frame.voices.FindVoice(started.ids[a]);
            if (s == nullptr || s->staccato == 0) // the byte marks a legato continuation
                continue;
            for (int b = 0; b < released.count; ++b)
            {
                const VoderirFrame::Voice* r = previous.voices.FindVoice(released.ids[b]);
                if (r == nullptr)
                    continue;
                const double d = std::fabs(std::round(double(s->Pitch())) - std::round(double(r->Pitch())));
                // A repeat of the same rounded pitch is no legato and gets its own note-off and
                // note-on. The strict comparison lets the earlier, lower ids win a tie.
                if (d >= 1.0 && d <= legatoLimit && (bestStarted < 0 || d < best))
                {
                    best = d;
                    bestStarted = started.ids[a];
                    bestReleased = released.ids[b];
                }
            }
        }
        if (bestStarted < 0)
            break;
        pairs.pairs[pairs.count++] = { bestStarted, bestReleased };
        started.Remove(bestStarted);
        released.Remove(bestReleased);
    }
}

void ConvertFrameToMIDI(const VoderirFrame& frame, const VoderirFrame& previous, SoundingNoteMap& notes,
                        juce::MidiBuffer& out, const FrameToMidiSettings& s, MidiControllerCache* cache)
{
    Translation t { frame, notes, out, s, cache };
    const bool perNoteChannels = s.mpe || s.multiChannel;
    // MPE legato bends the held note instead of striking a new one, so the interval must also fit
    // in half the bend range.
    const int legatoLimit = s.mpe ? std::min(s.bendRange / 2, s.legatoLimit) : s.legatoLimit;
    const int legacyChannel = std::clamp(s.channel, 1, 16);
    const int controllerChannel = perNoteChannels ? 1 : legacyChannel;
    if (cache != nullptr)
        for (auto& row : cache->seen)
            std::fill(std::begin(row), std::end(row), false);

    // Controllers that do not depend on a voice, once per block.
    for (const ControllerMapping& m : s.mappings)
        if (Active(m) && !m.source->IsBroken())
            t.Controller(controllerChannel, m.number, MidiValue(double(m.source->Evaluate(s.playPosition)) * 127.0, 0, 127));

    VoiceIdList released, started;
    LegatoPairList pairs;
    MatchLegatoTransitions(frame, previous, released, pairs, started, legatoLimit);

    // Runs before channels are handed out, so a channel freed here can serve a voice that starts
    // in the same block.
    for (int i = 0; i < released.count; ++i)
        if (const SoundingNoteMap::Entry* e = notes.Find(released.ids[i]))
        {
            // Returns the channel's pressure to zero before the note ends, unless lift-off
            // pressure is to be kept.
            if (s.mpe && s.pressureMode == 1 && !s.liftOffPressure)
                t.Send(juce::MidiMessage::channelPressureChange(e->channel, 0));
            t.Send(juce::MidiMessage::noteOff(e->channel, e->note, uint8_t(0)));
            notes.Erase(released.ids[i]);
        }

    VoiceIdList continued;
    for (int i = 0; i < pairs.count; ++i)
    {
        const LegatoPairList::Pair p = pairs.pairs[i];
        const SoundingNoteMap::Entry* found = notes.Find(p.released);
        const VoderirFrame::Voice* v = frame.voices.FindVoice(p.started);
        if (found == nullptr || v == nullptr)
            continue;
        // A copy, because the Erase() calls below may overwrite the entry that found points to.
        const SoundingNoteMap::Entry e = *found;
        // The entry keeps the note first struck, so a chain of transitions can drift too far. With
        // a range of 24, 60 to 67 bends, but going on to 74 is 14 semitones from 60, so the voice
        // joins started and is struck anew.
        if (s.mpe && std::abs(e.note - v->note) > s.bendRange / 2)
        {
            started.Append(p.started);
            notes.Erase(p.released);
            t.Send(juce::MidiMessage::noteOff(e.channel, e.note, uint8_t(0)));
        }
        else if (notes.Find(p.started) == nullptr)
        {
            // Erasing first frees a slot, so the Set() that follows succeeds even if the map was
            // full.
            notes.Erase(p.released);
            if (s.mpe)
                notes.Set(p.started, e.channel, e.note); // the held note bends to the new pitch
            else
            {
                notes.Set(p.started, e.channel, NoteNumber(v->note));
                // The new note starts before the old one ends; this overlap lets a receiver
                // recognise legato.
                t.Send(juce::MidiMessage::noteOn(e.channel, NoteNumber(v->note), uint8_t(t.Velocity(*v))));
                t.Send(juce::MidiMessage::noteOff(e.channel, e.note, uint8_t(0)));
            }
            // Such a voice has age 1 but its note is already dealt with; the list keeps the loop
            // below from striking it again.
            continued.Append(p.started);
        }
    }

    for (int i = 0; i < started.count; ++i)
    {
        const VoderirFrame::Voice* v = frame.voices.FindVoice(started.ids[i]);
        if (v == nullptr || v->age != 1 || notes.Find(v->id) != nullptr)
            continue;
        const int ch = perNoteChannels ? t.FreeChannel() : legacyChannel;
        if (ch > 0)
            notes.Set(v->id, ch, NoteNumber(v->note));
    }

    const int live = frame.voices.LiveCount();
    // Voices sharing one channel cannot be bent separately, so the wheel is centred when two or
    // more are live, and the loop below sends a bend only for a single one.
    if (!perNoteChannels && s.bendRange > 0 && live >= 2)
        for (int i = 0; i < live; ++i)
            if (const SoundingNoteMap::Entry* e = notes.Find(frame.voices.voices[i].id))
                t.Send(juce::MidiMessage::pitchWheel(e->channel, 8192));

    for (int i = 0; i < live; ++i)
    {
        const VoderirFrame::Voice& v = frame.voices.voices[i];
        const SoundingNoteMap::Entry* found = notes.Find(v.id);
        if (found == nullptr)
            continue;
        const SoundingNoteMap::Entry e = *found;
        const bool isNew = v.age == 1 && !continued.Contains(v.id);

        for (const ControllerMapping& m : s.mappings)
            if (Active(m) && m.source->IsBroken())
                t.Controller(e.channel, m.number, MidiValue(double(t.VoiceValue(*m.source, v)) * 127.0, 0, 127));

        // Measured from the struck note, not the voice's current one, so a carried-over note at 60
        // bends by 2 for a voice now at 62. An offset source is neutral at 0.5; 0.75 adds half a
        // semitone.
        double bend = double(v.Pitch()) - e.note;
        if (s.pitchOffsetSource != nullptr)
            bend += 2.0 * (double(t.VoiceValue(*s.pitchOffsetSource, v)) - 0.5);
        if (perNoteChannels || live == 1)
            t.Send(juce::MidiMessage::pitchWheel(e.channel, SemitonesToPitchBend(bend, s.bendRange)));

        if (s.mpe && Present(s.brightnessSource) && KnobSetting(*s.brightnessSource) > 0.0)
            t.Send(juce::MidiMessage::controllerEvent(
                e.channel, 74, MidiValue(double(t.VoiceValue(*s.brightnessSource, v)) * 127.0, 0, 127)));

        const bool pressure = Present(s.pressureSource);
        const int pressureValue = pressure ? MidiValue(double(t.VoiceValue(*s.pressureSource, v)) * 127.0, 1, 127) : 0;
        if (s.mpe && pressure)
        {
            if (s.pressureMode == 2)
                t.Send(juce::MidiMessage::aftertouchChange(e.channel, e.note, pressureValue));
            else if (s.pressureMode == 1)
            {
                if (isNew)
                    t.Send(juce::MidiMessage::channelPressureChange(e.channel, 0));
                t.Send(juce::MidiMessage::channelPressureChange(e.channel, pressureValue));
            }
        }

        // Sent after bend, brightness and MPE pressure, so that the note begins with them already
        // in place.
        if (isNew)
            t.Send(juce::MidiMessage::noteOn(e.channel, e.note, uint8_t(t.Velocity(v))));

        if (!s.mpe && pressure)
        {
            // Channel pressure would affect every note on a shared channel, so without separate
            // channels mode 1 falls back to aftertouch per note.
            if (s.pressureMode == 1 && s.multiChannel)
                t.Send(juce::MidiMessage::channelPressureChange(e.channel, pressureValue));
            else if (s.pressureMode == 2 || s.pressureMode == 1)
                t.Send(juce::MidiMessage::aftertouchChange(e.channel, e.note, pressureValue));
        }
    }

    if (cache != nullptr)
        for (int number = 1; number < 128; ++number)
            for (int ch = 1; ch <= 9; ++ch)
                if (cache->values[number][ch - 1] > 0 && !cache->seen[number][ch - 1])
                {
                    t.Send(juce::MidiMessage::controllerEvent(ch, number, 0));
                    cache->values[number][ch - 1] = 0;
                }
}
