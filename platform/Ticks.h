#pragma once
#include <cstdint>

// High-resolution timing for load meters and the platform object.
namespace strandel::platform
{
int64_t HighResolutionTicks() noexcept;
int64_t HighResolutionTicksPerSecond() noexcept;
}
