#pragma once
// What the MIDI input modules share on the audio side: the queue the input ports fill, the
// per-controller histories (raw values and latch states), learning, and the "XTONE" toggle rule
// the input threads apply before they queue.

#include "engine/MidiMessageFifo.h"
#include "modules/framework/ModulationDesc.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// A queue written and read on one thread: pushing into a full one drops its oldest entry.
template <typename T, int Slots>
class DropOldestRing
{
public:
    static constexpr int kCapacity = Slots - 1;

    void Push(const T& value)
    {
        if (count == kCapacity)
            Pop(nullptr);
        items[size_t((head + count) % kCapacity)] = value;
        ++count;
    }
    const T* Peek() const { return count == 0 ? nullptr : &items[size_t(head)]; }
    bool Pop(T* out)
    {
        if (count == 0)
            return false;
        if (out != nullptr)
            *out = items[size_t(head)];
        head = (head + 1) % kCapacity;
        --count;
        return true;
    }
    int Size() const { return count; }

private:
    std::array<T, kCapacity> items {};
    int head = 0, count = 0;
};

struct TimedStep
{
    int value = 0;
    juce::int64 timeMs = 0;
};

struct LearnedModulation
{
    int parameter = 0;
    ModulationDesc descriptor;
};

// A process-wide set of toggle states for one module class: controllers from an input named
// "XTONE" (other than 7) switch on and off, with one hold-off time shared by all controllers.
struct ControllerToggles
{
    static constexpr juce::int64 kHoldOffMs = 200;
    std::array<std::atomic<bool>, 128> flags {};
    std::atomic<juce::int64> lastToggleMs { std::numeric_limits<juce::int64>::min() / 2 };

    // The message as the module queues it: unchanged unless the rule applies.
    juce::MidiMessage Apply(const juce::String& device, const juce::MidiMessage& message, juce::int64 nowMs);
};

// Milliseconds of a clock the tests can replace.
using MidiClock = juce::int64 (*)();
juce::int64 SystemMillis();

class MidiControllerInput
{
public:
    static constexpr int kControllers = 128;
    static constexpr int kHistory = 64;
    static constexpr int kQueueSlots = 200;
    static constexpr int kParameters = 10;
    enum Mode { plain = 0, inverted = 1, latched = 2 };

    MidiControllerInput();

    // Input threads, any number of them: pushes are serialised among themselves; the audio
    // thread never waits on them.
    void Push(const juce::MidiMessage& message);

    // Audio thread, once per block: BeginBlock, then SetController / DrainQueue, then EndBlock.
    void BeginBlock();
    void SetController(int number, float value01);
    // Hands every queued message that is not a controller to other(message).
    template <typename Other>
    void DrainQueue(Other&& other)
    {
        while (const juce::MidiMessage* m = queue.Peek())
        {
            if (m->isController())
            {
                if (m->getControllerNumber() >= 1 && m->getControllerNumber() <= 127)
                    SetController(m->getControllerNumber(), float(m->getControllerValue()) / 127.0f);
            }
            else
                other(*m);
            queue.Discard();
        }
    }
    // Shifts the histories and applies the latch rule.
    void EndBlock();
    // The controller seen last in this block, 0 for none.
    int Last() const { return last; }
    // Learning of parameters: the first of 0..9 of the table not following a controller is
    // offered the controller seen last.
    void LearnParameter(const ModulationDesc* processTable);
    // Audio thread (post-processing): learned assignments, oldest first, to post(parameter,
    // descriptor), which hands them to the edit table's owner (the edit table is not the audio
    // side's to write). A post that finds no room (false) keeps that one and the rest for the
    // next block.
    template <typename Post>
    void MoveLearned(Post&& post)
    {
        while (const LearnedModulation* entry = learned.Peek())
        {
            if (entry->parameter >= 0 && entry->parameter < kParameters && !post(entry->parameter, entry->descriptor))
                return;
            learned.Pop(nullptr);
        }
    }

    float Newest(int controller) const { return Read(raw[size_t(controller)][kHistory - 1]); }
    float Previous(int controller) const { return Read(raw[size_t(controller)][kHistory - 2]); }
    float NewestLatched(int controller) const { return Read(latchedRows[size_t(controller)][kHistory - 1]); }

    // A descriptor following controller number (1..127) in mode; mode 2 reads the latch states.
    ModulationDesc Describe(int number, int mode) const;
    static bool Follows(const ModulationDesc& d) { return d.kind == ModulationDesc::CONTROLLER; }

    MidiMessageFifo& Queue() { return queue; }

private:
    // Descriptors point into the rows, and panels and saves read them while the block moves them.
    using Row = std::array<std::atomic<float>, kHistory>;
    static float Read(const std::atomic<float>& v) { return v.load(std::memory_order_relaxed); }
    static void Shift(Row& row);
    static bool SameBits(float a, float b);
    // Shifts value into row; steady counts the newest entries equal to the newest (kHistory: all).
    static void Append(Row& row, uint8_t& steady, float value);
    MidiMessageFifo queue { kQueueSlots };
    std::atomic_flag pushing = ATOMIC_FLAG_INIT;
    std::array<Row, kControllers> raw {};
    std::array<Row, kControllers> latchedRows {};
    std::array<float, kControllers> current {};
    std::array<uint8_t, kControllers> rawSteady = FilledSteady();
    std::array<uint8_t, kControllers> latchedSteady = FilledSteady();
    static std::array<uint8_t, kControllers> FilledSteady()
    {
        std::array<uint8_t, kControllers> a;
        a.fill(uint8_t(kHistory));
        return a;
    }
    DropOldestRing<LearnedModulation, 10> learned;
    int last = 0;
};
