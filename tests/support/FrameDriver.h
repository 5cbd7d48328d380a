#pragma once
// The editor frame driver for test programs: their data folder lives in a scratch HOME from the
// start.

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/EditorFrameDriver.h"
