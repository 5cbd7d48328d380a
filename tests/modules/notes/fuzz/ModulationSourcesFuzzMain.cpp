// The Modulators and Keyboard state readers and the Chord Wheel's value and 8-byte state rules
// built alone (no JUCE) under AddressSanitizer and UndefinedBehaviorSanitizer, fed inputs of any
// bytes: every modulator evaluates to a finite value, a saved state reads back to the same text,
// the keyboard's type is 0 or 1 and its key voice stays sane. Built as a seeded run for CTest, or
// (with STRANDEL_LIBFUZZER) as a libFuzzer target.
#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/notes/ChordWheelValues.h"
#include "modules/notes/CurrentPatchName.h"
#include "modules/notes/KeyboardModule.h"
#include "modules/notes/ModulatorsModule.h"
#include "tests/support/FuzzRun.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>

// The host's patch name, which the program's interface supplies in the full build.
std::string CurrentPatchName(ModuleAPI&)
{
    return "Fuzzed Organ";
}

// The planner lock the tracker's transforms share; this program has no other planner.
std::mutex& FFTWPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The kind list is a page of the full program; no pointer opens it here.
void ModulatorsModule::OpenKindList(ModuleAPI&, RenderComponent&, Selector&) {}

namespace
{
using fuzz_run::Check;

std::unique_ptr<TreeTextNode> Parse(const std::string& body)
{
    const std::string text = "Module : {\n" + body + "}\n";
    return TreeTextReader::ParseText(text.c_str(), text.size());
}

std::string Saved(VoderirModule& m)
{
    ByteBuffer b;
    m.Save(b, nullptr);
    return b.ToIndentedText();
}

// One modulators module built from the same wobble-free host for every input: the table is the
// costly part, and the state reader is what is fuzzed.
ModulatorsModule& Modulators(FakeModuleAPI& host)
{
    static ModulatorsModule module(host, LoadData {});
    return module;
}

void RunOne(const std::string& body, const std::uint8_t* bytes, size_t size)
{
    static FakeModuleAPI host;
    const auto tree = Parse(body);
    const LoadData data { tree.get(), nullptr, nullptr };

    ModulatorsModule& modulators = Modulators(host);
    modulators.Load(data);
    VoderirFrame::Voice voice(1, 60, 100.0f, 60.0f, false, 0);
    for (int age : { 0, 1, 5, 400 })
    {
        voice.age = age;
        for (int m = 0; m < ModulatorsModule::kModulators; ++m)
            Check(std::isfinite(host.edit[m].ValueForVoice(&voice, age * 128, 44100.0f, float(age))), "finite modulator");
    }
    const std::string saved = Saved(modulators);
    const auto again = Parse(saved);
    modulators.Load(LoadData { again.get(), nullptr, nullptr });
    Check(Saved(modulators) == saved, "modulators read back");

    KeyboardModule keyboard(host, data);
    Check(keyboard.GetType() == 0 || keyboard.GetType() == 1, "keyboard type");
    SignalBuffer audio;
    VoderirFrame in;
    for (size_t i = 0; i + 16 <= size && i < 16 * 200; i += 16)
    {
        KeyboardModule::KeyEvent e;
        std::memcpy(&e, bytes + i, sizeof e);
        keyboard.PushKeyEvent(e);
        if (i % 48 == 0)
        {
            const VoderirFrame* out = keyboard.ProcessAudio(audio, &in);
            Check(out != nullptr && out->voices.LiveCount() <= 1, "one key voice");
            for (int v = 0; out != nullptr && v < out->voices.LiveCount(); ++v)
                Check(out->voices.voices[v].note >= 11 && out->voices.voices[v].note <= 127, "key note range");
        }
    }

    float values[2];
    if (chord_wheel::ReadState(bytes, int(size), values))
    {
        int32_t key = 0, mode = 0;
        if (chord_wheel::KeyOfSetting(values[0], key))
            Check(std::isfinite(values[0]), "finite key");
        if (chord_wheel::ModeOfSetting(values[1], mode))
            Check(std::isfinite(values[1]), "finite mode");
    }
}

const char* const kWords[] = { "m0 : Modulator\n{\n", "x : Modulator\n{\n", "}\n", "kind : ", "Strike", "ADSR", "Wobble",
                               "Mux", "Sine", "Sawtooth", "Staccato", "Sourced", "sine", "\n", "y0 : ", "y1 : ", "y2 : ",
                               "y3 : ", "x1 : ", "x2 : ", "x3 : ", "nan", "1e30", "1e39", "-inf", "0.5", "-3",
                               "Cable\n{\nhost : ", "parameter : ", "12", "-1", "24", "99999999999", "type : ", "7" };

std::string HostileState(std::mt19937& random)
{
    return fuzz_run::Joined(kWords, 5 + int(random() % 60), random);
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    RunOne(std::string(reinterpret_cast<const char*>(data), size), data, size);
    return fuzz_run::Verdict();
}

#ifndef STRANDEL_LIBFUZZER
int main(int argc, char** argv)
{
    return fuzz_run::TextMain(argc, argv, "inputs", [](std::mt19937& random, int r) {
        std::string body = HostileState(random);
        if (r % 4 == 0)
            fuzz_run::Corrupt(body, random);
        RunOne(body, reinterpret_cast<const std::uint8_t*>(body.data()), r % 7 == 0 ? 8 : body.size());
    });
}
#endif
