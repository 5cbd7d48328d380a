// The archive reader and the data decoders under AddressSanitizer and UndefinedBehaviorSanitizer,
// without JUCE. Built as a seeded run for CTest, or (with STRANDEL_LIBFUZZER) as a libFuzzer
// target. `--write-seeds DIR` writes the seed corpus, its xz streams made by Debian's xz.
#include "modules/framework/FileDataFuzz.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>

using file_data_fuzz::Bytes;

// Aborting turns a false result into a crash, which is how libFuzzer recognises and keeps a
// failing input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (! file_data_fuzz::RunOne(data, size))
        std::abort();
    return 0;
}

#ifndef STRANDEL_LIBFUZZER
namespace
{
// A file that cannot be opened gives the same empty result as an empty one.
Bytes ReadFile(const std::string& path)
{
    Bytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        // An int, because a char could not tell EOF from a 0xFF byte.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back((std::uint8_t) c);
        std::fclose(f);
    }
    return bytes;
}

bool WriteFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also flushes, so
    // a full disk may only show here.
    return std::fclose(f) == 0 && ok;
}

// Goes through a temporary file in the seed folder itself. Both files are removed afterwards, or
// ReadSeeds would later take them for seeds.
Bytes Xz(const std::string& folder, const Bytes& data)
{
    const std::string plain = folder + "/xz-input";
    WriteFile(plain, data);
    // -k keeps the plain file, and -f overwrites a .xz left by an earlier run.
    const std::string command = "xz -T1 --lzma2=lc=3,lp=0,pb=2 -k -f '" + plain + "'";
    if (std::system(command.c_str()) != 0)
    {
        std::fprintf(stderr, "xz failed (package xz-utils)\n");
        std::exit(1);
    }
    Bytes stream = ReadFile(plain + ".xz");
    std::remove(plain.c_str());
    std::remove((plain + ".xz").c_str());
    return stream;
}

// A folder that cannot be opened gives no seeds, which main reports as an error. Names starting
// with a dot are skipped, including "." and "..".
std::vector<Bytes> ReadSeeds(const std::string& folder)
{
    std::vector<Bytes> seeds;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                seeds.push_back(ReadFile(folder + "/" + entry->d_name));
        closedir(dir);
    }
    return seeds;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--write-seeds")
    {
        const std::string folder = argv[2];
        const auto seeds = file_data_fuzz::MakeSeeds([&](const Bytes& b) { return Xz(folder, b); });
        for (size_t i = 0; i < seeds.size(); ++i)
            if (! WriteFile(folder + "/seed-" + std::to_string(i), seeds[i]))
                return 1;
        return 0;
    }
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s --write-seeds DIR | SEED-DIR [flips per seed] [random seed]\n", argv[0]);
        return 2;
    }
    const auto seeds = ReadSeeds(argv[1]);
    const int flips = argc > 2 ? std::atoi(argv[2]) : 1000;
    const auto seed = (std::uint32_t) (argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1);
    if (seeds.empty())
    {
        std::fprintf(stderr, "no seeds in %s\n", argv[1]);
        return 1;
    }
    // Counts one input per byte of each seed plus its flips: seeds of 100 and 50 bytes with 1000
    // flips make 2150. This total must match what RunMutations tries, or the printed passes are
    // wrong.
    size_t inputs = 0;
    for (const auto& s : seeds)
        inputs += s.size() + (size_t) flips;
    const int failed = file_data_fuzz::RunMutations(seeds, seed, flips);
    std::printf("%zu passed, %d failed\n", inputs - (size_t) failed, failed);
    return failed == 0 ? 0 : 1;
}
#endif
