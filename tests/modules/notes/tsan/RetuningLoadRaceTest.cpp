// Tuning files and patch states load into a Retuning module on one thread while another thread
// plays blocks through it: the audio side only ever sees whole published tables.
#include "app/TreeTextReader.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/notes/RetuningModule.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

TEST(RetuningLoadRace, LoadsOnAnotherThreadWhileBlocksRun)
{
    const auto dir = std::filesystem::temp_directory_path() / ("strandel-tsan-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string edo = "edo\n 19\n";
    for (int i = 1; i < 19; ++i)
        edo += " " + std::to_string(1200.0 * i / 19) + "\n";
    edo += " 2/1\n";
    const auto scl = (dir / "19.scl").string();
    std::ofstream(scl) << edo;
    const auto kbm = (dir / "a.kbm").string();
    std::ofstream(kbm) << "0\n0\n127\n60\n69\n432\n12\n";

    FakeModuleAPI api;
    RetuningModule module(api, LoadData {});
    api.process = api.edit;
    ASSERT_EQ(module.LoadResource(scl), "");

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        VoderirFrame frame;
        frame.durationInMs = 2.9f;
        int id = 1;
        while (!done.load())
        {
            if (frame.voices.LiveCount() == 4)
                frame.voices.RemoveVoiceAt(0);
            const int note = 40 + id % 40;
            frame.voices.AddVoice(VoderirFrame::Voice(id++, note, 100.0f, float(note), false, 0));
            const VoderirFrame* out = module.ProcessFrame(&frame);
            for (int i = 0; i < out->voices.LiveCount(); ++i)
                ASSERT_TRUE(out->voices.voices[i].note >= 11 && out->voices.voices[i].note <= 127);
            for (int i = 0; i < frame.voices.LiveCount(); ++i)
                frame.voices.voices[i].Update(frame.voices.voices[i].Pitch(), 100.0f, 0.5f, 2.9f);
            blocks.fetch_add(1);
        }
    });
    const std::string state = "Module : {\ncents 1 : 100.00\ncents 2 : 1200.00\n}\n";
    const auto tree = TreeTextReader::ParseText(state.c_str(), state.size());
    // Loads go on until the blocks have run beside them for a while.
    for (int i = 0; (i < 60 || blocks.load() < 300) && i < 200000; ++i)
    {
        EXPECT_EQ(module.LoadResource(i % 2 == 0 ? kbm : scl), "");
        EXPECT_TRUE(module.Load(LoadData { tree.get(), nullptr }));
    }
    done.store(true);
    audio.join();
    EXPECT_GE(blocks.load(), 300);
    std::filesystem::remove_all(dir);
}
