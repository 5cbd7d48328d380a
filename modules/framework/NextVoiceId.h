#pragma once
// The process-wide source of voice ids. Voice creators on the audio thread and on tracking threads
// take ids at the same time, so the counter is atomic: `int id = NextVoiceId++;` hands out each id
// once.

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> NextVoiceId;  // starts at 1001
