#pragma once
// The platform's codes of the keys the code module's editor answers, as JUCE reports them.

#include "modules/framework/CodeDocument.h"

CodeDocument::Keys EditorKeyCodes();
