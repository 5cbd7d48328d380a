#pragma once
// Which parameter widgets a modulation cable can start at and end on. The kinds are the
// parameter flags the modules register: a knob (0) feeds a modulation input (1); kinds 2 and 4
// feed 3 and 4; kinds 2, 4, 5 and 7 feed 6 and 7.

#include "modules/framework/ModuleAPI.h"

#include <vector>

bool IsCableSourceKind (int kind);
bool AcceptsCable (int sourceKind, int targetKind);

// The smallest widget (integer area) under the pointer that can start a cable; the first found
// wins a tie. Null when none.
const WidgetRecord* FindCableSourceWidget (const std::vector<WidgetRecord>& widgets, const MouseState& mouse);
// The smallest widget under the dragged pointer that takes a cable of the source kind.
const WidgetRecord* FindCableTargetWidget (const std::vector<WidgetRecord>& widgets, const MouseState& mouse,
                                           int sourceKind);
