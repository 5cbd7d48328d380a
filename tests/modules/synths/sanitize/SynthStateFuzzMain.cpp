// The synths' state readers under AddressSanitizer and UndefinedBehaviorSanitizer, without JUCE.
// Built as a seeded run for CTest, or (with STRANDEL_LIBFUZZER) as a libFuzzer target.
#include "app/TreeTextNode.h"
#include "app/TreeTextReader.h"
#include "modules/synths/SynthState.h"
#include "modules/synths/engines/DX10.h"
#include "modules/synths/engines/JX10.h"
#include "modules/synths/engines/mdaEPiano.h"
#include "modules/synths/engines/mdaPiano.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// One synth as the readers see it. RunOne passes parameterNames.data() together with parameters,
// so the list must hold at least that many names.
struct Synth
{
    int parameters;
    std::vector<std::string> parameterNames, presetNames;
};

// The table is built on the first call and then shared by every input, so the presets are not set
// up again for each case.
const std::vector<Synth>& Synths()
{
    static const std::vector<Synth> synths = [] {
        Synth jx { JX10::numParameters, {}, {} }, dx { DX10::numParameters, {}, {} };
        for (int i = 0; i < JX10::numParameters; ++i)
            jx.parameterNames.push_back(JX10::ParameterName(i));
        for (int i = 0; i < JX10::numPresets; ++i)
            jx.presetNames.push_back(JX10::FactoryPreset(i).name);
        for (int i = 0; i < DX10::numParameters; ++i)
            dx.parameterNames.push_back(DX10::ParameterName(i));
        for (int i = 0; i < DX10::numPrograms; ++i)
            dx.presetNames.push_back(DX10::FactoryProgram(i).name);
        // The pianos keep no state text: only their 76-byte blocks matter, the names are stand-ins.
        Synth piano { mdaPiano::numParameters, {}, {} }, epiano { mdaEPiano::numParameters, {}, {} };
        // One loop names both pianos, which needs their parameter counts to agree. The 76-byte
        // block fixes both at 12: 4 + 4 * 12 + 24 = 76.
        for (int i = 0; i < mdaPiano::numParameters; ++i)
        {
            piano.parameterNames.push_back("p" + std::to_string(i));
            epiano.parameterNames.push_back("p" + std::to_string(i));
        }
        for (int i = 0; i < mdaPiano::numPrograms; ++i)
            piano.presetNames.push_back(mdaPiano::FactoryProgram(i).name);
        for (int i = 0; i < mdaEPiano::numPrograms; ++i)
            epiano.presetNames.push_back(mdaEPiano::FactoryProgram(i).name);
        return std::vector<Synth> { jx, dx, piano, epiano };
    }();
    return synths;
}

// A block passes in two ways: the reader refuses it and leaves index alone, or accepts it with a
// valid preset index and a printable, terminated name.
bool CheckBlock(const Synth& s, const uint8_t* data, int size)
{
    // No preset has the index -7, so a reader that writes index and then refuses the block is
    // found out.
    int index = -7;
    SynthPresetRecord record;
    if (!ReadSynthPresetBlock(data, size, s.parameters, int(s.presetNames.size()), index, record))
        return index == -7;
    if (index < 0 || index >= int(s.presetNames.size()) || record.name[23] != 0)
        return false;
    // The whole array is checked, including bytes after the first zero. The cast matters where
    // char is signed: 0xE9 would be -23 and count as a control character, while as unsigned it is
    // 233 and passes.
    for (char c : record.name)
        if (c != 0 && (static_cast<unsigned char>(c) < 32 || c == '"' || c == 127))
            return false;
    return true;
}

// The same bytes are tried as state text and as a binary block against each synth, whichever form
// they started as.
bool RunOne(const uint8_t* data, size_t size)
{
    const auto tree = TreeTextReader::ParseText(reinterpret_cast<const char*>(data), size);
    for (const Synth& s : Synths())
    {
        if (tree != nullptr)
        {
            const SynthStateText state = ReadSynthStateText(*tree, s.parameterNames.data(), s.parameters,
                                                            s.presetNames.data(), int(s.presetNames.size()));
            // A preset of -1 is allowed and stands for no preset; anything else must index
            // presetNames.
            if (state.preset < -1 || state.preset >= int(s.presetNames.size()))
                return false;
            // Written as a negated range because comparisons with NaN are false: v < 0 || v > 1
            // would let a NaN through.
            for (float v : state.values)
                if (!(v >= 0.0f && v <= 1.0f))
                    return false;
        }
        // A block is a 4-byte index, 4 bytes for each parameter and a 24-byte name.
        const int exact = 4 + 4 * s.parameters + 24;
        if (!CheckBlock(s, data, int(size)))
            return false;
        // Input longer than one block is also tried cut to the exact length, so the length alone
        // does not keep it from the checks on its contents.
        if (size >= size_t(exact) && !CheckBlock(s, data, exact))
            return false;
    }
    return true;
}

// Seeds: a saved state text and a binary block of each synth, then mutations of them.
std::vector<std::vector<uint8_t>> Seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const Synth& s : Synths())
    {
        // Index 3 needs at least four presets in every synth; the binary seed below names the same
        // one.
        std::string text = "program : \"" + s.presetNames[3] + "\"\n";
        for (const std::string& n : s.parameterNames)
            text += n + " : 0.42\n";
        seeds.emplace_back(text.begin(), text.end());
        std::vector<uint8_t> block(size_t(4 + 4 * s.parameters + 24), 0);
        // With the other three bytes zero, this is 3 as a little-endian integer.
        block[0] = 3;
        const float v = 0.5f;
        for (int i = 0; i < s.parameters; ++i)
            std::memcpy(block.data() + 4 + 4 * i, &v, 4);
        // Only the four letters are copied; the zero fill ends the name. With 12 parameters the
        // values take bytes 4 to 51 and the name 52 to 75.
        std::memcpy(block.data() + 4 + 4 * s.parameters, "Seed", 4);
        seeds.push_back(block);
    }
    return seeds;
}

// The generator depends on the seed alone, so the same seed and a count above the printed case
// number bring a failing case back.
int RunSeeded(uint32_t seed, int cases)
{
    std::mt19937 random(seed);
    const auto seeds = Seeds();
    const char* pieces[] = { "\"", "{", "}", ":", "-", "[QV]", "nan", "1e40", "-1e40", "\n", "\0", "0x7f", "program" };
    int failed = 0;
    for (int c = 0; c < cases; ++c)
    {
        std::vector<uint8_t> input = seeds[random() % seeds.size()];
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits && !input.empty(); ++e)
        {
            const size_t at = random() % input.size();
            switch (random() % 4)
            {
            case 0: input[at] ^= uint8_t(1u << (random() % 8)); break;
            // Since at is below the size, this always shortens the input, possibly to nothing; the
            // loop then stops before the modulo above would divide by zero.
            case 1: input.resize(at); break;
            case 2: input[at] = uint8_t(random()); break;
            default:
            {
                const std::string p = pieces[random() % (sizeof pieces / sizeof *pieces)];
                input.insert(input.begin() + long(at), p.begin(), p.end());
            }
            }
        }
        if (!RunOne(input.data(), input.size()))
        {
            ++failed;
            std::fprintf(stderr, "case %d failed\n", c);
        }
    }
    return failed;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // libFuzzer takes a crash as a finding, so a broken rule has to abort rather than return a
    // code.
    if (!RunOne(data, size))
        std::abort();
    return 0;
}

#ifndef STRANDEL_LIBFUZZER
int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 4000;
    const auto seed = static_cast<uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);
    const int failed = RunSeeded(seed, cases);
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    // CTest judges the run by this exit code.
    return failed == 0 ? 0 : 1;
}
#endif
