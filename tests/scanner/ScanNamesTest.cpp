/*
 * Checks the text handling around a scan: how a format and a file name become an id, which paths
 * count as the maker's own products, and how the fixed-size log queue behaves when it is full or
 * given no buffer.
 */
#include "scanner/LogFifo.h"
#include "scanner/ScanId.h"

#include <gtest/gtest.h>

TEST(ScanNames, ScanIdsKeepOnlySafeCharactersAndMakerProductsAreCaseSensitive)
{
    struct Case { const char* format; const char* file; const char* id; };
    // Letters, digits, "_", "-" and "+" stay and all other bytes here are dropped, so an umlaut
    // loses both its bytes. A name with nothing usable leaves the bare prefix "VST3_".
    const Case ids[] = {
        { "VST", "My Synth (x64)", "VST_MySynthx64" },
        { "VST3", "\xc3\x9c" "ber Delay", "VST3_berDelay" },
        { "VST3", "Evil $(rm) ;x", "VST3_Evilrmx" },
        { "VST3", "a_b-c+d.e/f\\g\"h'i", "VST3_a_b-c+defghi" },
        { "VST3", "\xff\xfe", "VST3_" },
        { "AudioUnit", "Plain", "AudioUnit_Plain" },
    };
    for (const auto& c : ids)
        EXPECT_EQ(MakeScanId(c.format, c.file), c.id) << c.file;

    struct Maker { const char* text; bool own; };
    // A name matches anywhere in the path, even in a folder or inside a longer word like
    // "bFiorelc".
    const Maker makers[] = {
        { "/usr/lib/vst3/Strandel 3.vst3", true },
        { "/x/Grumbel/y.vst3", true },
        { "Corvane", true },
        { "/a/bFiorelc.vst3", true },
        { "/p/Tessaly.vst3", true },
        { "/usr/lib/vst3/strandel 3.vst3", false },
        { "/x/GRUMBEL.vst3", false },
        { "/x/Fiore.vst3", false },
        { "", false },
    };
    for (const auto& m : makers)
        EXPECT_EQ(IsMakerProduct(std::string(m.text)), m.own) << m.text;
}

TEST(ScanLog, AFullLogDropsItsOldestLinesAndMovesLinesInBlocks)
{
    LogFifo<100> log;
    for (int i = 0; i < 100; ++i)
        log.PushDroppingOldest(juce::String(i));
    // Of the 100 lines pushed, 99 fit, so "0" was dropped to make room for "99".
    EXPECT_EQ(log.Waiting(), 99);
    juce::String lines[120];
    ASSERT_EQ(log.Pop(lines, 120), 99);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[98], "99");

    const juce::String block[] = { "a", "b", "c" };
    LogFifo<3> small;
    EXPECT_EQ(small.Push(block, 3), 2); // one slot stays free
    EXPECT_EQ(small.Pop(lines, 1), 1);
    EXPECT_EQ(lines[0], "a");
    // Push returned 2 above, so "c" is the line that was left over and is sent again.
    EXPECT_EQ(small.Push(block + 2, 1), 1);
    EXPECT_EQ(small.Pop(lines, 5), 2);
    EXPECT_EQ(lines[0], "b");
    EXPECT_EQ(lines[1], "c");
    EXPECT_EQ(small.Pop(nullptr, 1), 0);
    EXPECT_EQ(small.Push(nullptr, 1), 0);
}
