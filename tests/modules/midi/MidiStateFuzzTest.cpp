// State texts of random bytes and of mangled real lines through the MIDI output module's reader:
// it loads, plays a block, saves, and its saved text settles after one round trip. Runs
// with a fixed seed; CTest also runs it under the "sanitize" label.
#include "MidiOutputRig.h"

#include "app/ByteBuffer.h"

#include <gtest/gtest.h>

#include <random>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace midi_state_fuzz_test
{

using namespace midi_tests;

namespace
{
const char* const kLines[] = {
    "mode : MPE\n", "mode : legacy\n", "mode : multichannel\n", "bendrange : 99999999999999999999\n",
    "bendrange : -5\n", "channelpressure : 7\n", "midi channel : -2147483648\n",
    "midi channel : Cable\n{\nhost : 99\nparameter : -1\n}\n", "enable : nan\n", "glide : 1e999\n",
    "widgets :\n{\nWidth : 99\nknob0 : Knob\n{\ncc : 300\nlabel : \"x\"\n}\nknob1 : Knob\n{\nparameter : 5\n}\n}\n",
    "widgets :\n{\nknob9 : Knob\n{\ncc : 3\n}\nLabel : Label\n{\nText : \"a\"\n}\n}\n",
    "state : \"../../x.bin\"\n", "state : \"4.AAAAAA\"\n", "state : \"\"\n", "{\n", "}\n", "\"\n",
};
}

TEST(MidiStateFuzz, HostileStateTextsLoadPlayAndSaveStably)
{
    std::mt19937 random(1);
    for (int round = 0; round < 400; ++round)
    {
        std::string text;
        const int lines = int(random() % 8);
        for (int i = 0; i < lines; ++i)
        {
            std::string line = kLines[random() % std::size(kLines)];
            if (random() % 3 == 0 && !line.empty())
                line[random() % line.size()] = char(random() % 256);
            text += line;
        }
        if (random() % 4 == 0)
            for (int i = 0; i < 40; ++i)
                text += char(random() % 256);
        SCOPED_TRACE(round);
        MidiOutputRig rig(text);
        Start(rig.source, 1001, 60.0f + float(round % 30), 90.0f, 64.0f);
        rig.Block();
        rig.Block();
        // A loaded knob without a binding in range is saved without one and dropped on the next
        // load, so the text settles after one round trip.
        auto resave = [](MIDIOutputModule& m) {
            ByteBuffer writer;
            m.Save(writer, nullptr);
            return note_tests::Text(writer);
        };
        MidiOutputRig once(resave(*rig.module));
        const std::string settled = resave(*once.module);
        MidiOutputRig twice(settled);
        ASSERT_EQ(resave(*twice.module), settled) << text;
    }
}
} // namespace midi_state_fuzz_test
