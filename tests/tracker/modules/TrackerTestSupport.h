#pragma once
// A module API for the guitar tracker's tests whose log is safe to write from the tracking thread
// and the test's thread at once, and a helper that feeds mono audio in blocks.
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "tracker/modules/Strandel2Module.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TrackerTestAPI : public FakeModuleAPI
{
public:
    void Log(const char* text, bool) override
    {
        const std::lock_guard<std::mutex> guard(logLock);
        lines.emplace_back(text);
    }
    int CountLines(const std::string& text)
    {
        const std::lock_guard<std::mutex> guard(logLock);
        return int(std::count(lines.begin(), lines.end(), text));
    }
    void SetParameter(int i, float v)
    {
        GetProcessModulations(0)[i].SetValue(v);
        GetRenderModulations(0)[i].SetValue(v);
    }

private:
    std::mutex logLock;
    std::vector<std::string> lines;
};

// Feeds audio through ProcessAudio in blocks of blockSize; calls onFrame after every block with
// the returned frame and the number of samples fed so far.
inline void FeedBlocks(Strandel2Module& module, const std::vector<float>& audio, int blockSize,
                       const std::function<void(const VoderirFrame&, size_t)>& onFrame = {})
{
    SignalBuffer buffer(256);
    for (size_t start = 0; start + size_t(blockSize) <= audio.size(); start += size_t(blockSize))
    {
        MonoBlock* mono = buffer.AsMono();
        buffer.count = blockSize;
        mono->count = blockSize;
        std::copy_n(audio.data() + start, blockSize, mono->samples);
        const VoderirFrame* frame = module.ProcessAudio(buffer, nullptr);
        if (onFrame)
            onFrame(*frame, start + size_t(blockSize));
    }
    buffer.Clear();
}
