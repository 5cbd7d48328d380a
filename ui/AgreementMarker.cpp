/*
 * Locates the marker file for a product version and adds the time of acceptance to it.
 */
#include "ui/AgreementMarker.h"

#include "app/UserDataFolder.h"

juce::File AgreementMarkerFile (const std::string& productName, const std::string& version)
{
    // Decoded as UTF-8 so that non-ASCII characters in the user's folder path survive.
    const juce::File folder (juce::String::fromUTF8 (GetUserDataFolder ("EULA/" + productName).c_str()));
    return folder.getChildFile (juce::String::fromUTF8 (version.c_str()) + ".txt");
}

bool RecordAgreementAccepted (const juce::File& marker)
{
    const auto when = juce::Time::getCurrentTime().toString (true, true, true, false);
    return marker.appendText ("EULA accepted " + when, false, false, nullptr);
}
