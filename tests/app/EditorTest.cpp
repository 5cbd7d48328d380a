// The editor frame: its size rules, and (under Xvfb) the window itself.

#include "app/EditorSize.h"
#include "app/St2AudioProcessor.h"
#include "app/St2AudioProcessorEditor.h"
#include "render/GLServer.h"
#include "render/RenderSwitchComponent.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(EditorSize, DefaultsLimitedByTheDisplayAndPlausibleStoredSizesKept)
{
    const juce::Rectangle<int> laptop(0, 0, 1280, 800), large(0, 0, 3840, 2100);
    struct Case
    {
        int w, h;
        bool standalone;
        // Empty when there is no display, which is a different case from a small one.
        std::optional<juce::Rectangle<int>> area;
        int expectedW, expectedH;
    };
    // On the laptop 90 % is 1152 x 720, below the standalone default of 1320 x 900, so it wins; on
    // the large display 90 % is 3456 x 1890 and the default stands. A stored size counts only if
    // both sides are plausible: a width of 199 or 3000, or a height of 2000, discards the pair,
    // while 200 x 200 and 2999 x 1999 are still accepted.
    const Case cases[] = {
        { 0, 0, true, laptop, 1152, 720 },     // 90 % of the user area
        { 0, 0, false, large, 800, 500 },      // in a host
        { 0, 0, true, large, 1320, 900 },
        { 0, 0, true, std::nullopt, 1320, 900 }, // no display: unreduced
        { 200, 200, true, laptop, 200, 200 },  // taken as it is
        { 2999, 1999, true, laptop, 2999, 1999 }, // without the display limit
        { 199, 900, true, laptop, 1152, 720 },
        { 3000, 900, false, large, 800, 500 },
        { 900, 2000, true, large, 1320, 900 },
    };
    for (const auto& c : cases)
    {
        const auto size = ChooseEditorSize(c.w, c.h, c.standalone, c.area);
        EXPECT_EQ(size, juce::Point<int>(c.expectedW, c.expectedH)) << c.w << " x " << c.h;
    }
}

namespace
{
    // The wrapper type must be set before the constructor runs, as JUCE reads it there, and is
    // reset so that it does not leak into the next processor.
    std::unique_ptr<St2AudioProcessor> MakeProcessor(juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(type);
        auto p = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    // Gives the area in the form ChooseEditorSize takes, so the expected sizes follow whatever
    // display the test runs on.
    std::optional<juce::Rectangle<int>> PrimaryArea()
    {
        if (const auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return d->userArea;
        return std::nullopt;
    }
}

TEST(Editor, OpensAtTheChosenSizeRemembersResizesAndKeepsThemWhenReopened)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display (run under xvfb-run)";
    auto processor = MakeProcessor(juce::AudioProcessor::wrapperType_Standalone);
    // The window size lives in the processor's interface and not in the editor, which is why it
    // survives the editor being closed and opened again.
    auto& itf = processor->GetInterface();
    {
        // The scope closes the first editor before the second one is created from the same
        // processor.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
        const auto expected = ChooseEditorSize(0, 0, true, PrimaryArea());
        EXPECT_EQ(editor->getWidth(), expected.x);
        EXPECT_EQ(editor->getHeight(), expected.y);
        EXPECT_EQ(itf.windowWidth, expected.x);
        // The exact numbers hold only for this screen size; on others the comparison with
        // ChooseEditorSize above has to do.
        if (PrimaryArea()->getWidth() == 1280 && PrimaryArea()->getHeight() == 800)
        {
            EXPECT_EQ(expected, juce::Point<int>(1152, 720)) << "xvfb-run -s '-screen 0 1280x800x24'";
        }
        ASSERT_EQ(editor->getNumChildComponents(), 2) << "the root and the corner resizer";
        EXPECT_EQ(editor->getChildComponent(0)->getBounds(), editor->getLocalBounds());
        EXPECT_TRUE(editor->getChildComponent(0)->isOpaque());
        EXPECT_TRUE(editor->isResizable());

        editor->setSize(1000, 600);
        EXPECT_EQ(itf.windowWidth, 1000);
        EXPECT_EQ(itf.windowHeight, 600);
        juce::MemoryBlock state;
        processor->getStateInformation(state);
        // Built from pointer and length, since the state is a block of bytes that need not end in
        // a zero.
        const std::string bytes(static_cast<const char*>(state.getData()), state.getSize());
        EXPECT_NE(bytes.find("window : [1000, 600]"), std::string::npos);

        const auto shot = editor->createComponentSnapshot(editor->getLocalBounds());
        juce::File file = juce::File(STRANDEL_BINARY_DIR).getChildFile("artefacts/editor.png");
        file.getParentDirectory().createDirectory();
        // A JUCE file stream appends to a file that exists, so the picture of an earlier run has
        // to be removed first.
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat().writeImageToStream(shot, out);
        // The middle of the 1000 x 600 editor, expected as fully opaque black.
        EXPECT_EQ(shot.getPixelAt(500, 300).getARGB(), 0xff000000u) << "the stand-in root is black";
    }
    std::unique_ptr<juce::AudioProcessorEditor> reopened(processor->createEditor());
    EXPECT_EQ(reopened->getWidth(), 1000);
    EXPECT_EQ(reopened->getHeight(), 600);

    // A second processor has no stored size, so this editor shows the default for a host and not
    // the 1000 x 600 set above.
    auto hosted = MakeProcessor(juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<juce::AudioProcessorEditor> inHost(hosted->createEditor());
    EXPECT_EQ(inHost->getWidth(), ChooseEditorSize(0, 0, false, PrimaryArea()).x);
    EXPECT_EQ(inHost->getHeight(), ChooseEditorSize(0, 0, false, PrimaryArea()).y);
}

TEST(Editor, TheRootFillsItAndDrawsOnOpenGLWithoutARemoteDisplay)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display (run under xvfb-run)";
    auto processor = MakeProcessor(juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    // The root is the first child; the corner resizer comes after it.
    auto* root = dynamic_cast<RenderSwitchComponent*>(editor->getChildComponent(0));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getBounds(), editor->getLocalBounds());
    EXPECT_NE(dynamic_cast<GLServer*>(root->GetSpriteServer()), nullptr) << "no remote display in the preferences";
    EXPECT_TRUE(root->getWantsKeyboardFocus());
    // The root has to follow a resize made after opening, not just take the first size.
    editor->setSize(900, 640);
    EXPECT_EQ(root->getBounds(), juce::Rectangle<int>(0, 0, 900, 640));
    // Compares addresses: the render loop must use the very API object of this processor's
    // interface, not another one.
    EXPECT_EQ(&root->GetRenderLoop().GetHostAPI(), &processor->GetInterface().GetModuleAPI());
}
