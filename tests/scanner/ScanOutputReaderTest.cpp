/*
 * Feeds a scan's text output to the reader in pieces, collects the lines it hands on, and checks
 * the closing message that names the plug-in being opened when the scan broke off.
 */
#include "scanner/ScanOutputReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<std::string> Read(ScanOutputReader& reader, const std::string& bytes, std::size_t chunk)
{
    std::vector<std::string> lines;
    const auto sink = [&](const std::string& l) { lines.push_back(l); };
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        reader.Feed(bytes.data() + i, std::min(chunk, bytes.size() - i), sink);
    // Finish hands on a last line that has no line end, such as "nothing probed".
    reader.Finish(sink);
    return lines;
}
} // namespace

TEST(ScanOutputReader, SplitsLinesFollowsValidatingAndNamesTheCrashedPlugin)
{
    struct Case { std::string bytes; std::vector<std::string> lines; std::string end; };
    // A "Validating" line with an id and three dots sets the current id, and "Scan complete!"
    // clears it. An empty id or only two dots leave the earlier id in place, so "%s%n" is still
    // named, unchanged.
    const Case cases[] = {
        { "\n\n\nAttempting...\r\n\nValidating VST3_A...\nFound: A\n\nValidating VST3_B...\n",
          { "Attempting...", "Validating VST3_A...", "Found: A", "Validating VST3_B..." },
          "... Error: VST3_B ended the scan while it was opened; it is skipped" },
        { "Validating VST3_A...\nScan complete!\n\n", { "Validating VST3_A...", "Scan complete!" }, "" },
        { "nothing probed", { "nothing probed" }, "" },
        { "Validating %s%n...\nValidating ...\nValidating X..", { "Validating %s%n...", "Validating ...", "Validating X.." },
          "... Error: %s%n ended the scan while it was opened; it is skipped" },
    };
    // Pieces of one byte split every line and CR LF pair across calls; 4096 bytes pass each input
    // whole.
    for (const auto& c : cases)
        for (const std::size_t chunk : { std::size_t(1), std::size_t(7), std::size_t(4096) })
        {
            ScanOutputReader reader;
            EXPECT_EQ(Read(reader, c.bytes, chunk), c.lines) << c.bytes;
            EXPECT_EQ(reader.EndLine(false), c.end) << c.bytes;
            EXPECT_EQ(reader.EndLine(true), "");
        }
}

TEST(ScanOutputReader, AMegabyteWithoutLineEndIsOneBoundedLine)
{
    ScanOutputReader reader;
    const auto lines = Read(reader, std::string(1 << 20, 'x') + "\nValidating VST3_Z...\n", 65536);
    ASSERT_EQ(lines.size(), 2u);
    // The excess is dropped instead of becoming further lines, and the next line is read normally.
    EXPECT_EQ(lines[0].size(), ScanOutputReader::kMaxLineBytes);
    EXPECT_EQ(reader.LastValidatedId(), "VST3_Z");
}
