// The pack unpacker under AddressSanitizer and UndefinedBehaviorSanitizer: seeded mutations of
// valid and hostile ZIP packs are unpacked with small limits; nothing may land outside the
// target folder and no link may appear. The unpacker's sources are instrumented, JUCE's ZIP
// reader comes from the core library.
#include "modules/framework/PackUnpacker.h"
#include "modules/framework/ZipFixtures.h"
#include "support/UniqueTempFolder.h"
#include "app/sanitize/TextMutation.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
bool HoldsLinks(const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().isSymbolicLink())
            return true;
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 500;
    std::mt19937 random(argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1u);
    const auto root = UniqueTempFolder("strandel-unpack-fuzz");
    const auto folder = root.getChildFile("pack");
    root.createDirectory();
    juce::File("/etc/hostname").createSymbolicLink(root.getChildFile("linksource"), true);

    std::vector<std::string> seeds;
    for (int level : { 0, 9 })
    {
        ZipFixture zip({ { "a.patch", "alpha" }, { "Sub/b.patch", std::string(3000, 'b') }, { "Dir/", "" },
                         { "../up.txt", "u" }, { "/abs.txt", "a" }, { "bomb", std::string(200000, '\0') } });
        zip.level = level;
        zip.link = root.getChildFile("linksource");
        const auto bytes = zip.Bytes();
        seeds.emplace_back(static_cast<const char*>(bytes.getData()), bytes.getSize());
    }
    int failed = 0;
    for (int i = 0; i < cases; ++i)
    {
        const auto bytes = MutateText(seeds[size_t(i) % seeds.size()], random, std::string("PK\x03\x04\x01\x02/.", 8));
        juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
        UnpackPack(&in, folder, { 20, 100000 });
        const bool escaped = root.getNumberOfChildFiles(juce::File::findFilesAndDirectories) > 2 || HoldsLinks(folder);
        if (escaped)
            std::printf("case %d wrote outside its folder or made a link\n", i);
        failed += escaped ? 1 : 0;
        folder.deleteRecursively();
    }
    root.deleteRecursively();
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
