/*
 * Holds the latest line per kind until TakeDue finds that kind's quiet time over.
 */
#include "app/RepeatedNoticeGate.h"

void RepeatedNoticeGate::Offer(int kind, const std::string& line)
{
    kinds[kind].waiting = line;
}

std::vector<std::string> RepeatedNoticeGate::TakeDue(double now)
{
    std::vector<std::string> due;
    for (auto& [code, k] : kinds)
    {
        if (k.waiting.empty() || (k.shownOnce && now - k.shownAt < kQuietSeconds))
            continue;
        due.push_back(std::move(k.waiting));
        // A moved-from string's content is unspecified, and only an empty one means nothing is
        // waiting.
        k.waiting.clear();
        k.shownOnce = true;
        k.shownAt = now;
    }
    return due;
}
