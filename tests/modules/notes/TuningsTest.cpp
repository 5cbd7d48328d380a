// Scala scales, keyboard mappings and the 512-key tuning built from them, on files the tests write.
#include "modules/notes/Tunings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace tunings_test
{

using namespace Tunings;

namespace
{
// Turns a key's frequency back into a fractional MIDI pitch, so tests can compare in semitones:
// 440 Hz gives 69, 880 Hz gives 81.
double P(const Tuning& t, int key)
{
    return 69.0 + 12.0 * std::log2(t.frequencyForMidiNote(key) / 440.0);
}

// Writes a scale of n equal steps: n - 1 cents lines and the octave 2/1, which is counted in n as
// well. std::to_string prints six decimals, so even a whole value has the point that marks it as
// cents.
std::string EdoText(int n)
{
    std::string s = "! " + std::to_string(n) + "-EDO.scl\n!\n" + std::to_string(n) + " equal divisions\n " +
                    std::to_string(n) + "\n!\n";
    for (int i = 1; i < n; ++i)
        s += " " + std::to_string(1200.0 * i / n) + "\n";
    return s + " 2/1\n";
}

// The directory carries the process id and is removed with all its files after each test, so no
// test sees files of another.
struct TuningFiles : ::testing::Test
{
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("strandel-tunings-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text)
    {
        const auto p = dir / name;
        // Binary mode keeps carriage returns and high bytes as given. The stream is a temporary
        // that closes at the end of this statement, so the file is complete before its path is
        // returned.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

// Mixes cents lines with the ratios 5/4 and 25/16, so both notations are read within one scale.
const char* const meantone = "! quarter-comma.scl\n"
                             "!\n"
                             "Quarter-comma meantone, written for this test\n"
                             " 12\n"
                             "!\n"
                             " 76.04900\n 193.15686\n 310.26471\n 5/4\n 503.42157\n 579.47057\n"
                             " 696.57843\n 25/16\n 889.73529\n 1006.84314\n 1082.89214\n 2/1\n";

// The map size of 0 means there are no entries to list, and the comment lines between the values
// have to be skipped. Key 69 is set to 432 Hz.
const char* const template432 = "! 432.kbm\n"
                                "! Size of map:\n0\n"
                                "! First MIDI note number to retune:\n0\n"
                                "! Last MIDI note number to retune:\n127\n"
                                "! Middle note where the first entry of the mapping is mapped to:\n60\n"
                                "! Reference note for which frequency is given:\n69\n"
                                "! Frequency to tune the above note to (floating point e.g. 440.0):\n432.0\n"
                                "! Scale degree to consider as formal octave:\n12\n"
                                "! Mapping.\n";

// Puts the values in the order of a .kbm file, with middle key 60 and octave degree 12 fixed. The
// default reference gives key 60 its usual 261.6255653 Hz, so a mapping made without other values
// leaves that key at pitch 60.
std::string Kbm(const std::string& size, const std::string& first, const std::string& last,
                const std::string& entries, const std::string& ref = "60", const std::string& freq = "261.6255653")
{
    return size + "\n" + first + "\n" + last + "\n60\n" + ref + "\n" + freq + "\n12\n" + entries;
}
}

TEST(Tunings, TwelveTonesPlayEveryKeyAtItsOwnPitchAndNineteenDivideTheOctave)
{
    EXPECT_EQ(evenTemperament12NoteText().rfind("! 12 Tone Equal Temperament.scl", 0), 0u);
    const Tuning twelve;
    // The table covers the 512 keys from -256 to 255. The assert ends the test at the first wrong
    // key instead of reporting hundreds.
    for (int j = -256; j <= 255; ++j)
        ASSERT_NEAR(P(twelve, j), j, 1e-4) << j;
    EXPECT_NEAR(twelve.frequencyForMidiNote(0), MIDI_0_FREQ, 1e-9);
    EXPECT_NEAR(P(twelve, 300), 255.0, 1e-4) << "beyond the table: the nearest end";

    const Tuning nineteen(parseSCLData(EdoText(19)), KeyboardMapping());
    for (int j = 20; j < 120; ++j)
        ASSERT_NEAR((P(nineteen, j + 1) - P(nineteen, j)) * 100.0, 1200.0 / 19.0, 1e-6) << j;
    // Key 64 is four steps above 60: 60 + 4 * 12 / 19 = 62.526.
    EXPECT_NEAR(P(nineteen, 64), 62.526, 5e-4);
    EXPECT_NEAR(P(nineteen, 60), 60.0, 1e-9);
}

TEST_F(TuningFiles, ScalesInTheArchiveStyleAllLoad)
{
    const Scale m = readSCLFile(Write("quarter-comma.scl", meantone));
    EXPECT_EQ(m.count, 12);
    EXPECT_EQ(m.description, "Quarter-comma meantone, written for this test");
    // The fourth tone is 5/4, or 386.3 cents, so key 64 lands at 63.863 instead of 64.
    EXPECT_NEAR(P(Tuning(m, KeyboardMapping()), 64), 63.863, 5e-4);

    // Windows line ends, tabs and words after the numbers. The blank second line is the
    // description, not a line to skip, or the count would be taken for it.
    const Scale tabs = readSCLFile(Write(
        "tabs.scl", "! tabs.scl\r\n\r\n\t3\tnotes\r\n\t5/4   major third\r\n 3/2\tfifth\r\n\t2\r\n"));
    EXPECT_EQ(tabs.description, "");
    ASSERT_EQ(tabs.count, 3);
    EXPECT_NEAR(tabs.tones[0].cents, 386.3137, 1e-3);
    EXPECT_NEAR(tabs.tones[2].cents, 1200.0, 1e-9) << "a bare 2 is 2/1";

    // Lines end in a bare carriage return, and the description holds bytes that are not UTF-8. The
    // literal is split before the "e" because a hex escape would swallow it as another digit. The
    // first ratio uses the largest signed 32-bit number, "1200." shows that a point with no digits
    // after it still means cents, and lines after the fourth tone are ignored.
    const std::string latin = std::string("! odd.scl\r") + "Gr\xfc\xdf" + "e \xe9t\xe9\r 4\r! a comment\r" +
                              " 2147483647/2147483646 tiny\r -13.7\r 1200.\r 2/1 ! period\r\r after the last\r  \r";
    const Scale odd = readSCLFile(Write("odd.scl", latin));
    ASSERT_EQ(odd.count, 4);
    EXPECT_EQ(odd.description, "Gr\xfc\xdf" "e \xe9t\xe9");
    EXPECT_NEAR(odd.tones[0].cents, 1200.0 * std::log2(2147483647.0 / 2147483646.0), 1e-9);
    EXPECT_DOUBLE_EQ(odd.tones[1].cents, -13.7);
    EXPECT_EQ(odd.tones[1].type, Tone::kToneCents);
    EXPECT_DOUBLE_EQ(odd.tones[2].cents, 1200.0);
    EXPECT_EQ(odd.tones[3].stringRep, "2/1");
}

TEST_F(TuningFiles, KeyboardMappingsRetuneReferenceUnmapAndLimitKeys)
{
    const Scale twelve = evenTemperament12NoteScale();
    const Tuning a432(twelve, readKBMFile(Write("432.kbm", template432)));
    // 69 + 12 * log2(432 / 440) = 68.682. The next check shows that the whole keyboard shifts and
    // the octave stays 12 semitones.
    EXPECT_NEAR(P(a432, 69), 68.682, 5e-4);
    EXPECT_NEAR(P(a432, 81) - P(a432, 69), 12.0, 1e-9);

    // The map has size 12 but lists 11 entries. Key 62 meets the x, key 71 the missing last entry,
    // and key 59 that same place one repeat lower. Key 72 begins the next repeat, an octave above
    // 60.
    const Tuning holes(twelve, parseKBMData(Kbm("12", "0", "127", "0\n1\nx\n3\n4\n5\n6\n7\n8\n9\n10\n")));
    EXPECT_FALSE(holes.isMidiNoteMapped(62)) << "x plays nothing";
    EXPECT_EQ(holes.ratio(62), 0.0);
    EXPECT_FALSE(holes.isMidiNoteMapped(71)) << "the 12th of 11 entries";
    EXPECT_FALSE(holes.isMidiNoteMapped(59));
    EXPECT_NEAR(P(holes, 64), 64.0, 1e-9);
    EXPECT_NEAR(P(holes, 72), 72.0, 1e-9);

    // Only keys 36 to 96 are retuned, so 30 and 100 keep their ordinary pitch while 64 follows the
    // 19-tone scale.
    const Tuning nineteen(parseSCLData(EdoText(19)), parseKBMData(Kbm("0", "36", "96", "")));
    EXPECT_NEAR(P(nineteen, 30), 30.0, 1e-9) << "below the first key: its own pitch";
    EXPECT_NEAR(P(nineteen, 100), 100.0, 1e-9);
    EXPECT_NEAR(P(nineteen, 64), 62.526, 5e-4);
}

TEST_F(TuningFiles, MalformedInputIsATuningErrorNeverACrashOrHang)
{
    // Covers missing, zero and negative counts, fewer tones than announced, ratios that are zero,
    // negative or incomplete, a number one past the signed 32-bit range, and cents that are not
    // finite: 1e400 is beyond what a double can hold. One scale announces 2147483647 tones and
    // gives one.
    const std::vector<std::string> scales = {
        "",
        "only a description\n",
        "desc\nno count\n 100.0\n",
        "desc\n 0\n",
        "desc\n -2\n 100.0\n",
        "desc\n 3\n 100.0\n 2/1\n",
        "desc\n 2\n\n 2/1\n",
        "desc\n 2\n 100.0\n abc\n",
        "desc\n 1\n 0/1\n",
        "desc\n 1\n 3/0\n",
        "desc\n 1\n -3/2\n",
        "desc\n 1\n 3/\n",
        "desc\n 1\n 2147483648/1\n",
        "desc\n 1\n 1e400.\n",
        "desc\n 1\n inf.0\n",
        "desc\n 1\n nan.\n",
        "desc\n 2147483647\n 2/1\n",
        std::string("desc\n 2\n \x01\xff\n 2/1\n"),
    };
    for (const std::string& s : scales)
        EXPECT_THROW(parseSCLData(s), TuningError) << s;

    // The second text stops before the frequency, and the third gives 13 entries for a size of 12.
    // The others have a frequency that is negative or infinite, a word for a number, an unknown
    // entry, or an impossible size.
    const std::vector<std::string> mappings = {
        "",
        "0\n0\n127\n60\n60\n",
        Kbm("12", "0", "127", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n0\n"),
        Kbm("0", "0", "127", "", "60", "-440"),
        Kbm("0", "0", "127", "", "60", "inf"),
        Kbm("0", "zero", "127", ""),
        Kbm("1", "0", "127", "y\n"),
        Kbm("99999999", "0", "127", ""),
        Kbm("-1", "0", "127", ""),
    };
    for (const std::string& s : mappings)
        EXPECT_THROW(parseKBMData(s), TuningError) << s;

    // A reference key without a degree, and cents that overflow every frequency.
    EXPECT_THROW(Tuning(evenTemperament12NoteScale(), parseKBMData(Kbm("12", "0", "127", "x\n"))), TuningError);
    // The text parses, but the tuning cannot be built: one step of this scale is over 800 million
    // octaves, and a double runs out after about a thousand doublings.
    EXPECT_THROW(Tuning(parseSCLData("d\n 1\n 999999999999.0\n"), KeyboardMapping()), TuningError);

    // Files: missing, too large, a directory, a FIFO in place of a file.
    EXPECT_THROW(readSCLFile((dir / "missing.scl").string()), TuningError);
    // Apart from ten megabytes of spaces before the 2/1 this is a valid scale, so its size is the
    // reason to refuse it.
    EXPECT_THROW(readSCLFile(Write("big.scl", "desc\n 1\n" + std::string(10 << 20, ' ') + "2/1\n")), TuningError);
    EXPECT_THROW(readKBMFile(dir.string()), TuningError);
    const std::string fifo = (dir / "fifo.scl").string();
    // Opening a FIFO for reading normally blocks until someone writes. Nobody does here, so a
    // reader that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(readSCLFile(fifo), TuningError);
    // An endless line of binary bytes within the size limit.
    std::string binary(900000, '\0');
    // The values run from 1 to 251 and start 1, 139, 26, so no zero byte occurs and the content is
    // the same in each run.
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7919 % 251 + 1);
    EXPECT_THROW(readSCLFile(Write("binary.scl", binary)), TuningError);
}
} // namespace tunings_test
