#include "modules/midi/MidiControllerInput.h"

#include <algorithm>
#include <cstring>
#include <cmath>

juce::int64 SystemMillis()
{
    return juce::Time::currentTimeMillis();
}

juce::MidiMessage ControllerToggles::Apply(const juce::String& device, const juce::MidiMessage& message,
                                           juce::int64 nowMs)
{
    if (!message.isController() || device != "XTONE" || message.getControllerNumber() == 7)
        return message;
    const int number = message.getControllerNumber();
    juce::int64 previous = lastToggleMs.load();
    if (nowMs > previous + kHoldOffMs && lastToggleMs.compare_exchange_strong(previous, nowMs))
        flags[size_t(number)].store(!flags[size_t(number)].load());
    return juce::MidiMessage::controllerEvent(message.getChannel(), number, flags[size_t(number)].load() ? 127 : 0);
}

MidiControllerInput::MidiControllerInput() = default;

void MidiControllerInput::Push(const juce::MidiMessage& message)
{
    // Several ports may call back at once; the queue has one writer.
    while (pushing.test_and_set(std::memory_order_acquire))
        ;
    queue.Push(message);
    pushing.clear(std::memory_order_release);
}

void MidiControllerInput::BeginBlock()
{
    for (int c = 0; c < kControllers; ++c)
        current[size_t(c)] = Read(raw[size_t(c)][kHistory - 1]);
    last = 0;
}

void MidiControllerInput::SetController(int number, float value01)
{
    if (number < 1 || number > 127)
        return;
    current[size_t(number)] = std::isfinite(value01) ? std::clamp(value01, 0.0f, 1.0f) : 0.0f;
    last = number;
}

void MidiControllerInput::Shift(Row& row)
{
    for (int i = 0; i + 1 < kHistory; ++i)
        row[size_t(i)].store(Read(row[size_t(i + 1)]), std::memory_order_relaxed);
}

bool MidiControllerInput::SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void MidiControllerInput::Append(Row& row, uint8_t& steady, float value)
{
    // A row of one value that gets that value again stays as it is: most controllers never
    // move, and shifting all of them every block cost more than the rest of the MIDI input.
    const float newest = Read(row[kHistory - 1]);
    const bool same = SameBits(value, newest);
    if (same && steady >= kHistory)
        return;
    Shift(row);
    row[kHistory - 1].store(value, std::memory_order_relaxed);
    steady = same ? uint8_t(std::min(int(steady), kHistory - 1) + 1) : uint8_t(1);
}

void MidiControllerInput::EndBlock()
{
    for (int c = 0; c < kControllers; ++c)
    {
        Row& r = raw[size_t(c)];
        Append(r, rawSteady[size_t(c)], current[size_t(c)]);

        Row& l = latchedRows[size_t(c)];
        const float latch = Read(l[kHistory - 1]);
        const bool rising = Read(r[kHistory - 1]) > 0.5f && Read(r[kHistory - 2]) <= 0.5f;
        Append(l, latchedSteady[size_t(c)], rising ? (std::lround(latch) == 0 ? 1.0f : 0.0f) : latch);
    }
}

void MidiControllerInput::LearnParameter(const ModulationDesc* processTable)
{
    if (last <= 0 || processTable == nullptr)
        return;
    for (int p = 0; p < kParameters; ++p)
        if (!Follows(processTable[p]))
        {
            learned.Push({ p, Describe(last, plain) });
            return;
        }
}

ModulationDesc MidiControllerInput::Describe(int number, int mode) const
{
    ModulationDesc d(ModulationDesc::CONTROLLER);
    number = std::clamp(number, 1, 127);
    const Row& source = mode == latched ? latchedRows[size_t(number)] : raw[size_t(number)];
    d.controllerState = reinterpret_cast<const float*>(&source[kHistory - 1]);
    d.controllerNumber = number;
    d.controllerMode = mode;
    return d;
}
