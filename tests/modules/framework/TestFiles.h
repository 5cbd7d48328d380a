#pragma once

// Small helpers shared by the file and decoding tests: scratch folders, whole-file reads and
// writes, xz fixtures made by Debian's xz at test time.

#include "app/ByteBuffer.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes BytesOf(const ByteBuffer& buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

inline Bytes ReadBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* p = static_cast<const std::uint8_t*>(block.getData());
    return Bytes(p, p + block.getSize());
}

inline void WriteBytes(const juce::File& file, const Bytes& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

// A fresh folder below the temporary folder, removed with the object.
class ScratchFolder
{
public:
    ScratchFolder()
        : folder(UniqueTempFolder("strandel-test"))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator/(const char* name) const { return folder.getChildFile(name); }
    const juce::File& Get() const { return folder; }

private:
    juce::File folder;
};

// The input compressed by Debian's xz with the filter settings our data is stored with.
inline Bytes MakeXz(const Bytes& input, const juce::StringArray& extraArguments = {})
{
    ScratchFolder scratch;
    const auto plain = scratch / "input";
    plain.create();
    if (! input.empty())
        plain.replaceWithData(input.data(), input.size());
    juce::StringArray command { "xz", "-T1", "--lzma2=lc=3,lp=0,pb=2", "-k", "-f" };
    command.addArray(extraArguments);
    command.add(plain.getFullPathName());
    juce::ChildProcess xz;
    EXPECT_TRUE(xz.start(command, 0)) << "xz is needed to make the fixtures (package xz-utils)";
    xz.waitForProcessToFinish(60000);
    EXPECT_EQ(xz.getExitCode(), 0u);
    return ReadBytes(scratch / "input.xz");
}

// Deterministic bytes that do not compress.
inline Bytes NoiseBytes(size_t count, std::uint32_t seed)
{
    Bytes bytes(count);
    for (auto& b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = (std::uint8_t) (seed >> 24);
    }
    return bytes;
}

#if defined(__linux__)
#include <csignal>
#include <sys/resource.h>

// Makes every write past limit bytes fail in this process, as a full disk does (also for
// root, whom folder permissions do not stop).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler)(int) = nullptr;
};
#endif
