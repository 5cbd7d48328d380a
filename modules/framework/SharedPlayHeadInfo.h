#pragma once
#include "engine/PlayHeadInfo.h"

#include <atomic>
#include <cstring>

// The process-wide position record at whose beat position parameter modulation is evaluated.
// Engines publish into it once per frame while a host play head is present; readers on other
// threads get a consistent copy through a sequence counter (no lock, no torn doubles).
class SharedPlayHeadInfo
{
public:
    static void Publish(const PlayHeadInfo& info) noexcept;
    static PlayHeadInfo Read() noexcept;
    static double BeatPosition() noexcept { return Read().beatPosition; }
    static void ResetForTests() noexcept { Publish(PlayHeadInfo {}); }
};
