/*
 * Counts patch serials atomically from 1, so concurrent callers get different values.
 */
#include "app/PatchSerial.h"

#include <atomic>

int32_t NextPatchSerial()
{
    static std::atomic<int32_t> counter { 0 };
    return ++counter;
}
