#pragma once
// A line about the rack that the top panel shows in place of the patch name: written by a load's
// worker, read by the renderer each frame.

#include <mutex>
#include <string>

class PatchNotice
{
public:
    void Set(std::string line)
    {
        const std::lock_guard<std::mutex> guard(lock);
        text = std::move(line);
    }
    void Clear() { Set({}); }
    std::string Get() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return text;
    }

private:
    mutable std::mutex lock;
    std::string text;
};
