// A full MIDI queue drops its oldest message on the writer's side while the reader takes
// messages: every message read is whole, none is read twice and the order is kept.
#include "engine/MidiMessageFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(MidiMessageFifoRace, DropOldestUnderAReadingAudioThreadHandsOutWholeMessagesInOrder)
{
    MidiMessageFifo fifo(8);
    constexpr int kMessages = 200000;
    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (int i = 0; i < kMessages; ++i)
        {
            // The sequence number in the three bytes: 7 bits each of channel-free data.
            const int n = i % (128 * 128);
            fifo.Push(juce::MidiMessage::controllerEvent(1 + (i / (128 * 128)) % 16, n / 128, n % 128));
        }
        done.store(true);
    });
    long last = -1, read = 0;
    bool whole = true, ordered = true;
    juce::MidiMessage m;
    while (!done.load() || fifo.GetNumReady() > 0)
    {
        if (fifo.Read(&m, 1) != 1)
            continue;
        ++read;
        whole = whole && m.isController() && m.getRawDataSize() == 3;
        const long seq = long(m.getChannel() - 1) * 128 * 128 + m.getControllerNumber() * 128 + m.getControllerValue();
        ordered = ordered && (seq > last || (last > 16 * 128 * 128 - 200 && seq < 200)); // wraps once per 262144
        last = seq;
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(read + fifo.GetNumDropped(), kMessages);
    EXPECT_LE(fifo.GetNumReady(), 7);
}
