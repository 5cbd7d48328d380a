#include "modules/samplers/CaptureMap.h"

#include <algorithm>
#include <cstdlib>

CaptureMap::CaptureMap()
    // Zeroed pages come from the system untouched, so an unused map costs no resident memory.
    : rows(static_cast<float*>(std::calloc(std::size_t(kNotes) * kClasses * kAges * kRowFloats, sizeof(float))))
{
    ClearAges();
}

CaptureMap::~CaptureMap()
{
    std::free(rows);
}

void CaptureMap::ClearNote(int note, int strikeClass)
{
    float* first = Row(note, strikeClass, 0);
    std::fill(first, first + kAges * kRowFloats, 0.0f);
}

void CaptureMap::ClearAges()
{
    for (auto& a : lastAges)
        a.store(0, std::memory_order_relaxed);
}
