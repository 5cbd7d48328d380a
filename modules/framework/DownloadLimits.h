#pragma once
// Bounds of one download and of unpacking its pack; tests shrink them.

#include <cstdint>

struct UnpackLimits
{
    int maxEntries = 10000;
    int64_t maxBytes = int64_t(1) << 30; // written in all
};

struct DownloadLimits
{
    int stallMs = 30000;                   // no byte for this long ends the transfer
    int64_t maxBytes = int64_t(256) << 20; // a longer body ends it
    UnpackLimits unpack;
};
