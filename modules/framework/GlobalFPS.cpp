#include "modules/framework/GlobalFPS.h"

std::atomic<int32_t> globalFPS { 60 }; // until the first frame is drawn
