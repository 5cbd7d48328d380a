// The tuning readers and the note filter and Retuning state readers built alone (no JUCE) under
// AddressSanitizer and UndefinedBehaviorSanitizer, fed any bytes: as a Scala scale, as a keyboard
// mapping and as module states. A reader either succeeds or raises TuningError; a module loads,
// plays hostile frames and saves. Built as a seeded run for CTest, or (with STRANDEL_LIBFUZZER)
// as a libFuzzer target.
#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/notes/PitchFilterModule.h"
#include "modules/notes/RetuningModule.h"
#include "modules/notes/ScaleFilterModule.h"
#include "modules/notes/StrikeFilterModule.h"
#include "modules/notes/Tunings.h"
#include "tests/support/FuzzRun.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace
{
using fuzz_run::Check;

// Runs one read and swallows a TuningError alone, since that is how a reader refuses bad text; any
// other exception type passes through to the caller.
template <typename Read>
void ExpectTuningErrorOnly(Read read)
{
    try
    {
        read();
    }
    catch (const Tunings::TuningError&)
    {
    }
}

// Holds a module's output to a voice count within the array and to notes 11 to 127. The loop tests
// f again, so a null frame is reported without being read through.
void CheckFrame(const VoderirFrame* f)
{
    Check(f != nullptr && f->voices.numVoices >= 0 && f->voices.numVoices <= VoderirFrame::maxVoices, "voice count");
    for (int i = 0; f != nullptr && i < f->voices.LiveCount(); ++i)
        Check(f->voices.voices[i].note >= 11 && f->voices.voices[i].note <= 127, "note range");
}

// One host serves every module in the run, so both tables go back to plain descriptors on each
// call; otherwise a module would start with its predecessor's parameters. Calling this while a
// module is still in use would wipe that module's rows.
FakeModuleAPI& Host()
{
    static FakeModuleAPI host;
    for (int p = 0; p < FakeModuleAPI::kParameters; ++p)
        host.edit[size_t(p)] = host.process[size_t(p)] = ModulationDesc();
    return host;
}

template <typename Module>
void Exercise(const std::string& body, std::mt19937& random)
{
    FakeModuleAPI& api = Host();
    const std::string text = "Module : {\n" + body + "}\n";
    const auto tree = TreeTextReader::ParseText(text.c_str(), text.size());
    // LoadData carries a bare pointer into the tree, so the tree is declared first and outlives
    // the module.
    Module module(api, LoadData { tree.get(), nullptr });
    // Carries over what loading left in the edit table; without this the process table would still
    // hold the plain descriptors from Host() while the frames play.
    for (int p = 0; p < FakeModuleAPI::kParameters; ++p)
        api.process[size_t(p)] = api.edit[size_t(p)];
    VoderirFrame frame;
    frame.durationInMs = 2.9f;
    const float values[] = { NAN, INFINITY, -1e30f, 0.0f, 40.0f, 60.4f, 64.6f, 127.5f, 300.0f };
    // The frame is kept from block to block, so voices pile up, change pitch and vanish from the
    // front. The modulus 9 must match the length of values.
    for (int b = 0; b < 16; ++b)
    {
        // The second argument runs from -100 to 199, well outside the 11 to 127 that CheckFrame
        // demands of the result.
        if (frame.voices.LiveCount() < VoderirFrame::maxVoices)
            frame.voices.AddVoice(VoderirFrame::Voice(int(random() % 40), int(random() % 300) - 100,
                                                      values[random() % 9], values[random() % 9], false, 0));
        for (int i = 0; i < frame.voices.LiveCount(); ++i)
            frame.voices.voices[i].Update(values[random() % 9], values[random() % 9], 0.5f, 2.9f);
        if (random() % 4 == 0)
            frame.voices.RemoveVoiceAt(0);
        // Unlike the check in NoteStateFuzzMain.cpp, this one makes no exception for a module that
        // returns its input frame.
        CheckFrame(module.ProcessFrame(&frame));
    }
    ByteBuffer writer;
    module.Save(writer, nullptr);
}

void RunOne(const std::string& bytes, unsigned seed)
{
    std::mt19937 random(seed);
    // Scale and mapping each get their own guard, so text refused as a scale is still tried as a
    // mapping.
    ExpectTuningErrorOnly([&] {
        const Tunings::Scale s = Tunings::parseSCLData(bytes);
        Check(s.count >= 1 && int(s.tones.size()) == s.count, "tone count");
        for (const Tunings::Tone& t : s.tones)
            Check(std::isfinite(t.cents), "finite cents");
        Tunings::Tuning(s, Tunings::KeyboardMapping());
    });
    ExpectTuningErrorOnly([&] {
        const Tunings::KeyboardMapping k = Tunings::parseKBMData(bytes);
        Check(int(k.keys.size()) == k.count, "entries");
        const Tunings::Tuning t(Tunings::evenTemperament12NoteScale(), k);
        // Goes far past the 0 to 127 of MIDI notes on both sides; a ratio of zero is accepted, a
        // negative or non-finite one is not.
        for (int j = -256; j < 256; ++j)
            Check(std::isfinite(t.ratio(j)) && t.ratio(j) >= 0.0, "usable ratio");
    });
    // The modules draw from one generator in turn, so reordering these calls changes the frames a
    // given seed plays.
    Exercise<PitchFilterModule>(bytes, random);
    Exercise<ScaleFilterModule>(bytes, random);
    Exercise<StrikeFilterModule>(bytes, random);
    Exercise<RetuningModule>(bytes, random);
    // A second pass puts a well-formed cents line ahead of the same bytes.
    Exercise<RetuningModule>("cents 1 : 100\n" + bytes, random);
}

std::string Hostile(std::mt19937& random)
{
    static const char* const fragments[] = {
        "! comment\n", "\r\n", "\r", "\n", " 12\n", " 0\n", " -3\n", " 2147483647\n", " 100.0\n", " -13.7\n",
        " 1200.\n", " 5/4\n", " 3/0\n", " 0/1\n", " -3/2\n", " 2\n", " 2147483647/2147483646\n", " 1e999.\n",
        " nan.\n", "x\n", "\t", "\xff\xe9", "\x01", "from : ", "to : ", "root : ", "mode : ", "enabled : ",
        "notesInScale : ", "keyCenter : ", "pc3 : ", "cents 1 : ", "cents 2 : ", "key count : ", "key 0 : ",
        "_", "first key : ", "last key : ", "middle key : ", "tuning constant : ", "tuning freq : ", "degrees : ",
        "abc", "-1", "99999999999", "440.0", "0", "\n", "{\n", "}\n", "\"",
    };
    return fuzz_run::Joined(fragments, int(random() % 48), random);
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // The length serves as the seed, so replaying an input repeats its frames.
    RunOne(std::string(reinterpret_cast<const char*>(data), size), unsigned(size));
    return fuzz_run::Verdict();
}

#ifndef STRANDEL_LIBFUZZER
int main(int argc, char** argv)
{
    return fuzz_run::TextMain(argc, argv, "tuning texts", [](std::mt19937& random, int r) {
        std::string body = Hostile(random);
        // Rounds 0, 5, 10 and so on also damage the joined fragments.
        if (r % 5 == 0)
            fuzz_run::Corrupt(body, random);
        RunOne(body, unsigned(r));
    });
}
#endif
