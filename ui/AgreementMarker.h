#pragma once
// The file that records, per version, that the user accepted the agreement: "<version>.txt" in
// the data folder's "EULA/<product>" folder. Its presence alone decides whether the agreement is
// shown.

#include <juce_core/juce_core.h>

#include <string>

juce::File AgreementMarkerFile (const std::string& productName, const std::string& version);

// Appends "EULA accepted " and the local date and 12-hour time with seconds, no line end.
// False when the file could not be written.
bool RecordAgreementAccepted (const juce::File& marker);
