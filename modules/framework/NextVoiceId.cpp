/*
 * Defines the shared counter; the first id taken is 1001.
 */
#include "modules/framework/NextVoiceId.h"

std::atomic<int32_t> NextVoiceId { 1001 };
