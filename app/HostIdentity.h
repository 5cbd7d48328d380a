#pragma once
// The process-wide identity values that modules and pages read: one set per process, the last
// instance constructed wins.

#include <juce_core/juce_core.h>

class StrandelInterface;

struct HostIdentity
{
    int instrumentType = 0;
    juce::String productName, productNameWithoutSpaces, version;
    bool beta = false;
    juce::String extraText;
};

void SetHostIdentity(int instrumentType, const juce::String& productName, const juce::String& version, bool beta,
                     const juce::String& extraText);
HostIdentity GetHostIdentity();
juce::String GetVersion();
bool IsBetaBuild();
juce::String GetVersionText();

// A version as shown to the user: a beta build shows its main version, "  BETA " and its last
// number ("3.0.50" with beta set shows 3.0  BETA 50).
juce::String VersionText(const juce::String& version, bool beta);

// The instance the crash handler logs through (null: it logs nothing).
void SetCrashLogInterface(StrandelInterface* owner) noexcept;
// Any instance that ends clears it, so the handler never logs through an ended instance.
void ClearCrashLogInterface() noexcept;
StrandelInterface* GetCrashLogInterface() noexcept;
