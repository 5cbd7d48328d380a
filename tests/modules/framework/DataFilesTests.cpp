/*
 * Exercises reading, decoding and writing of files, the check for paths inside a data subfolder,
 * and the opening of folders and archives as trees. Small helpers build compressed frames and a
 * WAV image in memory, and Load gathers everything LoadFile reports into one value for comparison.
 * The decoding tests work on absolute paths in a scratch folder, while the others read and write
 * below the folder that DataFolder returns. Tests of the second sort use file names of their own,
 * because what they write there is not removed at their end.
 */
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/DataDecoding.h"
#include "modules/framework/DataFiles.h"

#include "TemporaryHomeEnvironment.h"
#include "TestFiles.h"

#include "app/TreeTextNode.h"
#include "app/UserDataFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <zstd.h>

namespace
{
// The buffer starts at the worst-case size from ZSTD_compressBound and is then cut to the count
// that ZSTD_compress returns. The one-shot call knows the input length, so the frame header
// carries the content size.
Bytes SizedZstd(const Bytes& input)
{
    Bytes frame(ZSTD_compressBound(input.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), input.data(), input.size(), 3));
    return frame;
}

// Switching off the content size flag leaves the length out of the frame header, so a decoder that
// asks the frame for its size gets no answer. One ZSTD_e_end call finishes the frame because the
// output buffer has the worst-case size; out.pos then tells how much of it was used.
Bytes UnsizedZstd(const Bytes& input)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    Bytes frame(ZSTD_compressBound(input.size()));
    ZSTD_inBuffer in { input.data(), input.size(), 0 };
    ZSTD_outBuffer out { frame.data(), frame.size(), 0 };
    ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
    ZSTD_freeCCtx(context);
    frame.resize(out.pos);
    return frame;
}

Bytes Wav(int samples)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        // The writer owns the stream and completes the WAV header when it is destroyed, and the
        // stream then trims the block to its real length. The inner scope forces both to happen
        // before the block is read below.
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(new juce::MemoryOutputStream(block, false), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer(1, samples);
        buffer.clear();
        writer->writeFromAudioSampleBuffer(buffer, 0, samples);
    }
    const auto* p = static_cast<const std::uint8_t*>(block.getData());
    return Bytes(p, p + block.getSize());
}

juce::File DataFolder()
{
    return GetUserDataFile();
}

struct Loaded
{
    std::string error;
    int kind;
    Bytes bytes;
};

Loaded Load(const juce::File& file)
{
    // The error text and the kind start with values no case expects, so a LoadFile that forgets to
    // set either one fails the comparison.
    Loaded result { "left over", -1, {} };
    ByteBuffer out;
    LoadFile(result.error, file, &out, &result.kind);
    result.bytes = BytesOf(out);
    return result;
}
} // namespace

TEST(LoadFile, ChoosesTheDecodingByExtensionThenContent)
{
    ScratchFolder scratch;
    const Bytes text = BytesOf("some data that is stored compressed");
    const Bytes xz = MakeXz(text);

    struct Case
    {
        const char* name;
        Bytes content;
        int kind;
        // A row with an error text is checked for error and kind only; its expected bytes are not
        // compared.
        std::string error;
        Bytes expected;
    };
    // Extensions match in any case, as ZST, Xz and WAV show. A sized zstd frame is also found by
    // its content under other extensions, whereas an unsized one in raw.bin passes through
    // unchanged and only the zst extension turns it into an error. For audio the expected output
    // covers whole groups of 256 samples at 4 bytes each: 1000 samples give 3 groups, or 768 * 4
    // bytes, and 255 samples give nothing. Undecodable audio yields empty output without an error.
    const std::vector<Case> cases = {
        { "x.ZST", SizedZstd(text), dataKindZstd, "", text },
        { "x.bin", SizedZstd(text), dataKindZstd, "", text },
        { "x.patch", SizedZstd(text), dataKindZstd, "", text },
        { "raw.bin", UnsizedZstd(text), dataKindRaw, "", UnsizedZstd(text) },
        { "unsized.zst", UnsizedZstd(text), dataKindZstd, "Decompression size unknown.", {} },
        { "plain.txt", text, dataKindRaw, "", text },
        { "data.Xz", xz, dataKindXz, "", text },
        { "short.xz", Bytes(10, 1), dataKindXz, "Decoding failed after 0bytes", {} },
        { "empty.bin", {}, dataKindRaw, "", {} },
        { "tone.WAV", Wav(1000), dataKindAudio, "", Bytes(768 * 4, 0) },
        { "tone.aif", Wav(255), dataKindAudio, "", {} }, // the content decides the decoder
        { "noaudio.mp3", text, dataKindAudio, "", {} },
        { "x.zst.txt", SizedZstd(text), dataKindZstd, "", text },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = scratch / c.name;
        // Creating the file first covers empty.bin, which must exist with no content and for which
        // WriteBytes is skipped.
        file.create();
        if (! c.content.empty())
            WriteBytes(file, c.content);
        const auto loaded = Load(file);
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_EQ(loaded.kind, c.kind);
        if (c.error.empty())
        {
            EXPECT_TRUE(loaded.bytes == c.expected);
        }
    }
}

TEST(LoadFile, MissingFilesAndFoldersAreReported)
{
    ScratchFolder scratch;
    // A folder is reported just like a missing file. The kind must come back as 0, not the -1 that
    // Load put in, so LoadFile resets it on failure too.
    for (const auto& file : { scratch / "missing.txt", scratch.Get() })
    {
        const auto loaded = Load(file);
        EXPECT_EQ(loaded.error, "File does not exist: " + file.getFullPathName().toStdString());
        EXPECT_EQ(loaded.kind, 0);
    }
}

TEST(LoadFile, ReadsBelowTheDataFolder)
{
    // Stops this test before its first write if the data folder does not lie below the temporary
    // home, which keeps a wrongly set up run away from a user's real files.
    ASSERT_TRUE(DataFolder().isAChildOf(TemporaryHomeEnvironment::Home()));
    WriteBytes(DataFolder().getChildFile("Preferences/prefs test.txt"), BytesOf("style : Style\n{\n   depth : 0.50\n}\n"));

    ByteBuffer out;
    std::string error;
    LoadDataFile(error, "Preferences/prefs test.txt", &out);
    EXPECT_EQ(error, "");
    // The four lines take 14, 2, 16 and 2 bytes with their line ends, so 34 means that nothing was
    // added, dropped or converted.
    EXPECT_EQ(out.GetLength(), 34);

    auto root = ReadTreeFile("Preferences/prefs test.txt");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetText(false), "style");
    EXPECT_EQ(ReadTreeFile("Preferences/none such.txt"), nullptr);

    LoadDataFile(error, "Preferences/none such.txt", &out);
    // The call names the file relative to the data folder, but the message holds the full path.
    EXPECT_EQ(error, "File does not exist: " + DataFolder().getChildFile("Preferences/none such.txt").getFullPathName().toStdString());
}

TEST(WriteFiles, TextGetsCrLfLineEndings)
{
    std::string error = "left over";
    // The input mixes all three endings: a lone line feed gains a carriage return, an existing
    // pair is not doubled, and a lone carriage return stays as it is.
    WriteTextFile(error, "text test.txt", "a\nb\r\nc\rd\n", true);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(ReadBytes(DataFolder().getChildFile("text test.txt")) == BytesOf("a\r\nb\r\nc\rd\r\n"));
}

TEST(WriteFiles, ExistingFilesAreReplacedOnlyWhenAllowed)
{
    const auto file = DataFolder().getChildFile("data test.bin");
    const std::string path = file.getFullPathName().toStdString();
    ByteBuffer first, second, empty;
    first.AppendBytes("first", 5);
    second.AppendBytes("second", 6);

    std::string error;
    // The steps build on each other: this write succeeds without permission to replace because no
    // file is there yet, and the two refused writes that follow must leave its content in place.
    WriteDataFile(error, "data test.bin", &first, false);
    EXPECT_EQ(error, "");
    WriteDataFile(error, "data test.bin", &second, false);
    EXPECT_EQ(error, "File: " + path + " already exists!");
    EXPECT_TRUE(ReadBytes(file) == BytesOf("first"));
    WriteTextFile(error, "data test.bin", "text", false);
    EXPECT_EQ(error, "File: " + path + " already exists!");

    WriteDataFile(error, "data test.bin", &second, true);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(ReadBytes(file) == BytesOf("second"));

    // An empty buffer removes the file.
    WriteDataFile(error, "data test.bin", &empty, true);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(file.exists());

    // A folder in the way is never replaced.
    DataFolder().getChildFile("a folder").createDirectory();
    WriteDataFile(error, "a folder", &first, true);
    EXPECT_EQ(error, "File: " + DataFolder().getChildFile("a folder").getFullPathName().toStdString() + " already exists!");
    EXPECT_TRUE(DataFolder().getChildFile("a folder").isDirectory());

    // A missing folder on the way cannot be written into.
    WriteDataFile(error, "no folder/x.bin", &first, true);
    EXPECT_EQ(error, "Could not write file: " + DataFolder().getChildFile("no folder/x.bin").getFullPathName().toStdString());
}

#if defined(__linux__)
TEST(WriteFiles, AFailedWriteKeepsTheOldFile)
{
    const auto file = DataFolder().getChildFile("keep test.txt");
    WriteBytes(file, BytesOf("old settings"));
    const Bytes big = NoiseBytes(50000, 4);
    ByteBuffer data;
    data.AppendBytes(big.data(), (int) big.size());

    std::string error;
    {
        // The data has 50000 bytes against a limit of 4096, so the write cannot complete. The
        // limit is confined to the inner scope so that it covers just the write and not the checks
        // after it.
        FileSizeLimit limit(4096);
        WriteDataFile(error, "keep test.txt", &data, true);
    }
    EXPECT_EQ(error, "Could not write file: " + file.getFullPathName().toStdString());
    EXPECT_TRUE(ReadBytes(file) == BytesOf("old settings"));
    {
        FileSizeLimit limit(4096);
        // The line ending conversion can only add bytes, so the text stays above the limit as
        // well.
        WriteTextFile(error, "keep test.txt", std::string(big.begin(), big.end()), true);
    }
    EXPECT_EQ(error, "Could not write file: " + file.getFullPathName().toStdString());
    EXPECT_TRUE(ReadBytes(file) == BytesOf("old settings"));
}
#endif

TEST(RelativeDataPath, InsideTheDataSubFolderOnly)
{
    const auto patches = juce::File(juce::String(GetUserDataFolder("Patches")));
    const auto inside = patches.getChildFile("A/song.patch");
    std::string relative = "unchanged";

    EXPECT_TRUE(GetRelativeDataPath("Patches", inside.getFullPathName().toStdString(), relative));
    EXPECT_EQ(relative, (juce::String("A") + juce::File::getSeparatorString() + "song.patch").toStdString());

    // Reset before the next call, so that a result left from the previous one cannot satisfy the
    // check.
    relative = "unchanged";
    EXPECT_TRUE(GetRelativeDataPath("Patches", patches.getChildFile("A/B/C/deep.patch").getFullPathName().toStdString(), relative));
    EXPECT_EQ(relative, "A/B/C/deep.patch");

    relative = "unchanged";
    // Three refusals: a path that is not absolute, a sibling folder, and Patches2, which a plain
    // comparison of leading characters would take for Patches. None of them may touch the output
    // string.
    EXPECT_FALSE(GetRelativeDataPath("Patches", "A/song.patch", relative));
    EXPECT_FALSE(GetRelativeDataPath("Patches", DataFolder().getChildFile("Other/x.patch").getFullPathName().toStdString(), relative));
    EXPECT_FALSE(GetRelativeDataPath("Patches", DataFolder().getChildFile("Patches2/x.patch").getFullPathName().toStdString(), relative));
    EXPECT_EQ(relative, "unchanged");
}

TEST(OpenFileTree, DataFolderSubFoldersAndArchives)
{
    // A null name stands for the data folder itself, whose relative path is a single dot.
    auto root = OpenFileTree(nullptr, false, false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetFullPath(), DataFolder().getFullPathName().toStdString());
    EXPECT_EQ(root->GetRelativePath(), ".");

    auto lua = OpenFileTree("Lua test", false, true);
    EXPECT_TRUE(lua->IsValid());
    EXPECT_TRUE(DataFolder().getChildFile("Lua test").isDirectory());
    // A folder that is neither there nor to be created still yields a tree object, which reports
    // itself invalid. A missing archive yields a null pointer instead, so callers have to test the
    // two cases differently.
    EXPECT_FALSE(OpenFileTree("Not made", false, false)->IsValid());
    EXPECT_FALSE(DataFolder().getChildFile("Not made").exists());

    ArchiveFileTree archive;
    archive.WriteFile("entry", "abc", 3);
    ASSERT_TRUE(archive.Save(DataFolder().getChildFile("archive test.patch").getFullPathName().toStdString()));
    auto opened = OpenFileTree("archive test.patch", true, false);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->Exists("entry"));
    EXPECT_EQ(OpenFileTree("no archive.patch", true, false), nullptr);
}
