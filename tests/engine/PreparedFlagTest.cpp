// A slot holder prepares its processor on one thread (at worst the audio thread) while the
// render thread asks whether it is prepared: the flag is read and written atomically. Run under
// ThreadSanitizer in realtime_flags_tsan.
#include "engine/PluginManager.h"
#include "modules/framework/VoderirFrame.h"
#include "support/TestRackProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST(PreparedFlag, ThePanelSeesAProcessorPreparedOnAnotherThread)
{
    auto processor = std::make_shared<TestRackProcessor>();
    PluginManager holder;
    holder.Install(processor);
    VoderirFrame frame;
    std::thread audio([&] { holder.ProcessFrame(44100, 128, &frame); });
    while (!processor->prepared)
        std::this_thread::yield();
    audio.join();
    EXPECT_TRUE(processor->prepared);
    ASSERT_EQ(processor->prepareCalls.size(), 1u);
}
