// The sustain, transposer, legato, bass filter and grid module state readers built alone (no JUCE)
// under AddressSanitizer and UndefinedBehaviorSanitizer, fed state texts of any bytes: each module
// loads, plays hostile frames, saves, and reading its own saved text back saves the same text.
// Built as a seeded run for CTest, or (with STRANDEL_LIBFUZZER) as a libFuzzer target.
#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/notes/BassFilterModule.h"
#include "modules/notes/LegatoModule.h"
#include "modules/notes/SustainModule.h"
#include "modules/notes/TransposeModule.h"
#include "modules/notes/ArpeggiatorModule.h"
#include "modules/notes/SequencerModule.h"
#include "modules/notes/ShredderModule.h"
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

std::unique_ptr<TreeTextNode> Parse(const std::string& body)
{
    const std::string text = "Module : {\n" + body + "}\n";
    return TreeTextReader::ParseText(text.c_str(), text.size());
}

void CheckFrame(const VoderirFrame* f)
{
    Check(f != nullptr && f->voices.numVoices >= 0 && f->voices.numVoices <= VoderirFrame::maxVoices, "voice count");
    if (f == nullptr)
        return;
    for (int i = 0; i < f->voices.LiveCount(); ++i)
    {
        const VoderirFrame::Voice& v = f->voices.voices[i];
        Check(v.note >= 11 && v.note <= 127, "note range");
        Check(std::isfinite(v.Level()), "finite level");
    }
}

// A frame whose voices, count and length a broken upstream module could send.
void Scramble(VoderirFrame& f, std::mt19937& random)
{
    const float values[] = { NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, 5.0f, 40.0f, 60.4f, 60.5f, 127.5f, 200.0f };
    auto any = [&] { return values[random() % (sizeof(values) / sizeof(values[0]))]; };
    f.voices.numVoices = f.voices.LiveCount();
    if (random() % 4 == 0 && f.voices.numVoices > 0)
        f.voices.RemoveVoiceAt(int(random() % unsigned(f.voices.numVoices)));
    if (f.voices.numVoices < VoderirFrame::maxVoices)
    {
        VoderirFrame::Voice v(int(random() % 40), int(random() % 300) - 100, any(), any(), false, 0);
        f.voices.AddVoice(v);
    }
    for (int i = 0; i < f.voices.numVoices; ++i)
    {
        VoderirFrame::Voice& v = f.voices.voices[i];
        v.Update(random() % 3 == 0 ? any() : v.Pitch(), any(), any(), 2.9f);
        if (random() % 8 == 0)
            v.age = int(random() % 4) - 1;
    }
    f.durationInMs = random() % 5 == 0 ? any() : 2.9f;
    if (random() % 10 == 0)
        f.voices.numVoices = random() % 2 ? -3 : 1000;
}

std::string Saved(VoderirModule& m)
{
    ByteBuffer writer;
    m.Save(writer, nullptr);
    return writer.ToIndentedText();
}

// Two hosts for the whole run (their tables are large); a module sees only its own slot's row,
// which starts plain every time.
FakeModuleAPI& Host(int which)
{
    static FakeModuleAPI hosts[2];
    FakeModuleAPI& api = hosts[which];
    for (int p = 0; p < FakeModuleAPI::kParameters; ++p)
        api.edit[size_t(p)] = api.process[size_t(p)] = ModulationDesc();
    return api;
}

// switchOn: the module's power switch (parameter 0, not part of its state) is on while it plays.
template <typename Module>
void Exercise(const std::string& body, std::mt19937& random, bool switchOn = false)
{
    FakeModuleAPI& api = Host(0);
    const auto tree = Parse(body);
    Module module(api, LoadData { tree.get(), nullptr });
    for (int p = 0; p < FakeModuleAPI::kParameters; ++p)
        api.process[size_t(p)] = api.edit[size_t(p)];
    if (switchOn)
        api.process[0].SetValue(1.0);
    for (int p = 0; p < 8; ++p)
        if (api.process[size_t(p)].kind == ModulationDesc::ZERO)
            Check(api.process[size_t(p)].scale >= 0.0f && api.process[size_t(p)].scale <= 1.0f, "clamped value");
    VoderirFrame frame;
    frame.durationInMs = 2.9f;
    for (int b = 0; b < 24; ++b)
    {
        Scramble(frame, random);
        // A module may hand its input on unchanged.
        if (const VoderirFrame* out = module.ProcessFrame(&frame); out != &frame)
            CheckFrame(out);
    }
    const std::string once = Saved(module);
    FakeModuleAPI& again = Host(1);
    const auto savedTree = Parse(once);
    Module reloaded(again, LoadData { savedTree.get(), nullptr });
    Check(Saved(reloaded) == once, "saved text reads back to itself");
}

// A libFuzzer run takes one family, named by STRANDEL_FUZZ_FAMILY ("grid": the grid modules, whose
// saved grids make each run several times dearer; otherwise the others); the seeded run plays both.
enum class Family { all, notes, grids };

Family FamilyToPlay()
{
#ifdef STRANDEL_LIBFUZZER
    const char* name = std::getenv("STRANDEL_FUZZ_FAMILY");
    return name != nullptr && std::string(name) == "grid" ? Family::grids : Family::notes;
#else
    return Family::all;
#endif
}

void RunOne(const std::string& body, unsigned seed)
{
    static const Family family = FamilyToPlay();
    std::mt19937 random(seed);
    if (family != Family::grids)
    {
        Exercise<SustainModule>(body, random);
        Exercise<TransposeModule>(body, random);
        Exercise<LegatoModule>(body, random);
        Exercise<BassFilterModule>(body, random);
    }
    if (family != Family::notes)
    {
        Exercise<SequencerModule>(body, random, true);
        Exercise<ArpeggiatorModule>(body, random, true);
        Exercise<ShredderModule>(body, random, true);
    }
}

// A whole grid of the given row count, as the grid modules save it, for the scrambler to damage.
std::string FullGrid(int rows)
{
    std::string text = "grid : [ \n";
    for (int p = 0; p < 4; ++p)
    {
        text += "[ \n";
        for (int r = 0; r < rows; ++r)
            text += std::string("[1,0,2,0,0,0,0,3,0,0,0,0,0,0,0,1]") + (r + 1 < rows ? ",\n" : "\n");
        text += p < 3 ? "],\n" : "]\n";
    }
    return text + "]\n";
}

std::string HostileState(std::mt19937& random)
{
    static const char* const fragments[] = {
        "kind", "enabled", "release", "semitones", "cents", "octaves", "switch", "pattern", " : ", "Cable", "{\n", "}\n", "\n",
        "piano", "freeze", "infinite", "Piano", "0.5", "-3", "1e39", "nan", "inf", "99999", "-1", "0", "\"", ", ",
        "[", "]", "host : ", "parameter : ", "source", "\xff", "\x01", "release : Cable {\nhost : 64\nparameter : 3\n}\n",
        "stealing", "extending", "to", "Stealing", "12", "100", "2147483648", "-2147483649", " 7abc", "+3",
        "grid : ", "grid : [ ", "[ ", "[1,0,2,1,300,x,-1]", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", "],\n", "[[[[[[",
    };
    return fuzz_run::Joined(fragments, int(random() % 40), random);
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    RunOne(std::string(reinterpret_cast<const char*>(data), size), unsigned(size));
    return fuzz_run::Verdict();
}

#ifndef STRANDEL_LIBFUZZER
int main(int argc, char** argv)
{
    return fuzz_run::TextMain(argc, argv, "state texts", [](std::mt19937& random, int r) {
        std::string body = HostileState(random);
        if (r % 3 == 1)
            body = FullGrid(r % 2 == 0 ? 15 : 5) + body;
        if (r % 5 == 0 || r % 3 == 1)
            fuzz_run::Corrupt(body, random);
        RunOne(body, unsigned(r));
    });
}
#endif
