// A version's first run end to end over the real processor and interface: the agreement page comes
// first and the factory patches are unpacked; the page's texts are read back from its textures;
// the button appears only at the end and pressing it records the acceptance, after which the
// agreement no longer comes and nothing is unpacked. Every factory patch then loads cleanly.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"
#include "ui/AgreementText.h"
#include "ui/rack/Rack.h"

#include <gtest/gtest.h>

TEST (FirstRunEndToEnd, TheAgreementIsReadScrolledToItsEndAndAccepted)
{
    ForgetFirstRun();
    {
        FrameDriver driver;
        driver.Frame();
        EXPECT_TRUE (driver.pages.empty());
        driver.Frame();
        ASSERT_NE (driver.TopAs<EULAView>(), nullptr);
        for (const char* group : { "Guitars", "Keys", "Synths" })
        {
            const juce::File folder = FactoryFolder (driver.processor.GetInterface()).getChildFile (group);
            EXPECT_FALSE (folder.findChildFiles (juce::File::findFiles, false, "*.patch").isEmpty()) << group;
        }

        // The first lines of the page are the agreement's first words.
        const std::vector<std::string> lines = driver.AgreementLines();
        ASSERT_GE (lines.size(), 3u);
        EXPECT_EQ (lines[0], "STRANDEL 3 - SOFTWARE LICENCE AGREEMENT");
        EXPECT_EQ (std::string (agreementText).find (lines[1]), (size_t) 41);
        EXPECT_FALSE (driver.DrawnTextHolds ("I ACCEPT"));

        driver.MoveTo (500, 690);
        for (int frame = 0; frame < 62; ++frame)
        {
            driver.Frame();
            ASSERT_FALSE (driver.DrawnTextHolds ("I ACCEPT")) << frame;
        }
        driver.Frame();
        EXPECT_TRUE (driver.DrawnTextHolds ("I ACCEPT"));
        driver.ClickAt (500, 660);
        driver.Frame();
        EXPECT_EQ (driver.Stack(), 0u);
        EXPECT_TRUE (Marker().loadFileAsString().startsWith ("EULA accepted "));
        EXPECT_EQ (Marker().getFullPathName(),
                   DataFolder ("").getChildFile ("EULA/Strandel 3/3.0.50.txt").getFullPathName());
        driver.Frame();
        EXPECT_NE (driver.TopAs<Rack>(), nullptr);
    }

    // With the marker the next start shows no agreement and unpacks nothing.
    FrameDriver again;
    again.FeedAudio (true);  // no audio-health page over the rack
    FactoryFolder (again.processor.GetInterface()).deleteRecursively();
    again.Frames (2);
    EXPECT_NE (again.TopAs<Rack>(), nullptr);
    EXPECT_FALSE (again.DrawnTextHolds ("I ACCEPT"));
    EXPECT_FALSE (FactoryFolder (again.processor.GetInterface()).exists());
}

TEST (FirstRunEndToEnd, EveryFactoryPatchLoadsWithoutAMessage)
{
    ForgetFirstRun();
    FrameDriver driver;
    driver.Frames (2);
    const auto patches = FactoryFolder (driver.processor.GetInterface()).findChildFiles (juce::File::findFiles, true, "*.patch");
    ASSERT_GE (patches.size(), 3);
    for (const juce::File& patch : patches)
    {
        SCOPED_TRACE (patch.getFullPathName());
        std::string error;
        EXPECT_TRUE (driver.processor.GetInterface().LoadPatch (patch.getFullPathName().toStdString(), error));
        EXPECT_EQ (error, "");
    }
}
