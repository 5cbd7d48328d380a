// The parent's reading of a scanning child's output under AddressSanitizer and
// UndefinedBehaviorSanitizer, without JUCE: any bytes in any chunks give bounded lines without
// line ends, the same lines however they are cut, and an end line that names the last
// "Validating" id exactly when the scan did not complete. Built as a seeded run for CTest, or
// (with STRANDEL_LIBFUZZER) as a libFuzzer target.
#include "scanner/ScanOutputReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Lines(ScanOutputReader& reader, const uint8_t* data, size_t size, size_t chunk)
{
    std::vector<std::string> lines;
    const auto sink = [&](const std::string& l) { lines.push_back(l); };
    for (size_t i = 0; i < size; i += chunk)
        reader.Feed(reinterpret_cast<const char*>(data) + i, std::min(chunk, size - i), sink);
    reader.Finish(sink);
    return lines;
}

bool RunOne(const uint8_t* data, size_t size)
{
    ScanOutputReader whole, bytewise;
    const auto lines = Lines(whole, data, size, size == 0 ? 1 : size);
    if (Lines(bytewise, data, size, 1) != lines || bytewise.LastValidatedId() != whole.LastValidatedId())
        return false;
    for (const auto& l : lines)
        if (l.empty() || l.size() > ScanOutputReader::kMaxLineBytes || l.find('\n') != std::string::npos)
            return false;
    const auto end = whole.EndLine(false);
    if (! whole.EndLine(true).empty())
        return false;
    if (whole.SawScanComplete() || whole.LastValidatedId().empty())
        return end.empty();
    return end == "... Error: " + whole.LastValidatedId() + " ended the scan while it was opened; it is skipped";
}

std::string Generate(std::mt19937& random)
{
    static const char* const pieces[] = { "Validating ", "...", "\n", "\r\n", "Scan complete!", "VST3_A", " ",
                                          "%s%n", "\xff\xfe", "Validating VST3_X...\n", "Scan complete!\n" };
    std::string text;
    const int n = int(random() % 40);
    for (int i = 0; i < n; ++i)
    {
        const auto kind = random() % 10;
        if (kind < 7)
            text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
        else if (kind < 9)
            text += char(random() % 256);
        else
            text += std::string(random() % 9000, char('a' + random() % 26)); // longer than a line may be
    }
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (! RunOne(data, size))
        std::abort();
    return 0;
}

#ifndef STRANDEL_LIBFUZZER
int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 3000;
    std::mt19937 random(argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1u);
    int failed = 0;
    for (int i = 0; i < cases; ++i)
    {
        const auto text = Generate(random);
        if (! RunOne(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            ++failed;
    }
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
#endif
