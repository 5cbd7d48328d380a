// Writes a patch with the program's own writer for the window test: the default rack with a chain
// whose member is a Looper holding a stored loop of three notes (C, E and G, 300 steps each, in
// an eight-beat loop at 120 BPM). Argument: the patch file to write. HOME decides the data folder.
#include "app/ByteBuffer.h"
#include "app/St2AudioProcessor.h"
#include "app/StrandelInterface.h"
#include "app/TreeTextReader.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/LoadData.h"

#include <juce_events/juce_events.h>

#include <cstdio>

// Exits with 2 for a missing argument, 1 when a step fails and 0 once the patch is written; only
// success prints the path to stdout.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <patch file>\n", argv[0]);
        return 2;
    }
    // Declared before the processor so that it is destroyed after it: JUCE has to be up for the
    // processor's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    St2AudioProcessor processor;
    StrandelInterface& itf = processor.GetInterface();
    std::string error;
    if (!itf.LoadPatch("", error))
    {
        std::fprintf(stderr, "no default rack: %s\n", error.c_str());
        return 1;
    }
    // Eight beats at 120 BPM last 4 s, and 4 * 44100 / 128 = 1378.125, hence 1378 steps.
    constexpr int kLooperSlot = 12, kLoopSteps = 1378, kSteps = 300;
    const float notes[3] = { 60.0f, 64.0f, 67.0f };
    ByteBuffer resource;
    resource.AppendInt32(1);
    resource.AppendInt32(3);
    for (int n = 0; n < 3; ++n)
    {
        // The notes start at steps 0, 460 and 920, so the last one ends at 1220, inside the loop.
        resource.AppendInt32(n * 460);
        resource.AppendInt32(kSteps);
        // Pitch goes in as hundredths of a semitone: 60 becomes 6000.
        for (int i = 0; i < kSteps; ++i)
            resource.AppendUInt16BE(uint16_t(notes[n] * 100.0f));
        for (int i = 0; i < kSteps; ++i)
            resource.AppendUInt16BE(4000);
        // Eleven runs of 300 values, one whole run after another: 94 throughout the first, 70 in
        // the other ten.
        for (int h = 0; h < 11; ++h)
            for (int i = 0; i < kSteps; ++i)
                resource.AppendUInt16BE(uint16_t(h == 0 ? 94 : 70));
    }
    for (int c = 0; c < 2; ++c)
    {
        resource.AppendInt32(kLoopSteps);
        for (int i = 0; i < kLoopSteps; ++i)
            resource.AppendByte(200);
    }
    // The state text below refers to the resource by the name it is stored under here, so both use
    // the same string.
    ArchiveFileTree folder;
    const std::string name = "looper " + std::to_string(kLooperSlot) + ".bin";
    folder.WriteFile(name, resource);
    const std::string state = "Looper : {\nlength : 1378\nsamplerate : 44100\nbpm : 120\nbuffersize : 128\nnotes : \"" + name + "\"\n}\n";
    const auto tree = TreeTextReader::ParseText(state.c_str(), state.size());
    if (tree == nullptr || !itf.CreateModule(error, kLooperSlot, "Looper", LoadData { tree.get(), nullptr, &folder }, false).empty()
        || !error.empty())
    {
        std::fprintf(stderr, "no looper: %s\n", error.c_str());
        return 1;
    }
    VoderirPlayer& player = *itf.GetEngine().GetPlayer(0);
    {
        // Held from clearing to publishing, so that no other holder of this lock meets a
        // half-built layout; released before the save.
        const juce::ScopedLock held(player.GetPlayerLock());
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue((int) player.GetSlotInfo(VoderirPlayer::kTrackerSlot)->hostId.load());
        RackLayoutNode& chain = root.InsertChild(1);
        // Inserting at the current child count appends, so slot 5 comes before the Looper in the
        // chain.
        for (int slot : { 5, kLooperSlot })
            chain.InsertChild(chain.GetNumChildren()).SetValue((int) player.GetSlotInfo(slot)->hostId.load());
        player.PublishLayout();
    }
    const juce::File file(juce::String::fromUTF8(argv[1]));
    file.getParentDirectory().createDirectory();
    if (!itf.SavePatchFile(file))
    {
        std::fprintf(stderr, "the patch was not written\n");
        return 1;
    }
    std::printf("%s\n", file.getFullPathName().toRawUTF8());
    return 0;
}
