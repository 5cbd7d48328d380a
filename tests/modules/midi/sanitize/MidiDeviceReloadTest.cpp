// A MIDI Device reloaded a thousand times while its port's thread calls in without pause, with
// blocks between the reloads: the input modules built under AddressSanitizer, so a call that
// reaches a freed or half-destroyed module fails the program.
#include "../MidiInputRig.h"

#include <gtest/gtest.h>

using namespace midi_tests;

TEST(MidiDeviceReload, AThousandReloadsWhileItsPortFloodsIt)
{
    DeviceRig rig("", { "Pedals" });
    rig.ports.flooding = true;
    for (int i = 0; i < 1000; ++i)
    {
        rig.Use("device : \"Pedals\"\n");
        for (int b = 0; b < 3; ++b)
            rig.Block();
    }
    rig.module.reset();
    EXPECT_GT(rig.ports.floodCalls.load(), 1000);
}
