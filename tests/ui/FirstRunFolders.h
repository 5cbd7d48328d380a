#pragma once
// The data folder's first-run state, reset between tests: the scratch HOME holds one data folder
// for the whole test program.

#include "app/UserDataFolder.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "ui/AgreementMarker.h"
#include "app/StrandelInterface.h"
#include "ui/MainComponent.h"

#include <juce_core/juce_core.h>

inline juce::File DataFolder (const char* sub) { return juce::File (juce::String (GetUserDataFolder (sub))); }
// The factory patches go where the host interface keeps its patches.
inline juce::File FactoryFolder (StrandelInterface& itf) { return itf.GetPatchesFolder().getChildFile ("Factory"); }
inline juce::File Marker() { return AgreementMarkerFile (MainComponent::productName, "3.0.50"); }

// No agreement accepted and no factory patches unpacked.
inline void ForgetFirstRun()
{
    DataFolder ("EULA").deleteRecursively();
    DataFolder ("Patches").deleteRecursively();
}

inline void AcceptAgreement()
{
    ForgetFirstRun();
    Marker().replaceWithText ("EULA accepted earlier");
}
