// The description sampler, the All Notes player and the VELMPLER patch through the program's
// processor with the guitar tracker: built by the factory as a user's list entry, a patch or a
// name builds them, played, saved and reopened; the Ripper records tracked plucks into the bank
// the All Notes player walks.
#include "VelmSamplerFixture.h"

#include "app/St2AudioProcessor.h"
#include "app/UserDataFolder.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/samplers/AllNotesModule.h"
#include "modules/samplers/AllNotesProcessor.h"
#include "modules/samplers/RipperModule.h"
#include "modules/samplers/RipperProcessor.h"
#include "modules/samplers/SFZSamplerProcessor.h"
#include "modules/samplers/VelmSamplerProcessor.h"
#include "support/PanelDriver.h"
#include "support/PluckedStrings.h"
#include "support/SignalPitch.h"
#include "tracker/modules/Strandel2Module.h"
#include "tracker/modules/Strandel2Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <fstream>
#include <map>

namespace sampler_e2e
{
constexpr int kRate = 44100, kBlock = 128;

struct SamplerProgram
{
    SamplerProgram()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        Interface().SetSetting("threading", "single");
        processor->prepareToPlay(kRate, kBlock);
    }
    StrandelInterface& Interface() { return processor->GetInterface(); }
    VoderirPlayer& Player() { return *Interface().GetEngine().GetPlayer(0); }
    template <typename P>
    P* Slot(int slot)
    {
        return dynamic_cast<P*>(Player().GetPluginManager(slot)->GetProcessor().get());
    }
    int Host(int slot) { return Player().GetSlotInfo(slot)->hostId.load(); }

    // The tracker in 1 (when wanted) and the chain in 5 holding the given member slots.
    void Lay(bool tracker, std::initializer_list<int> members)
    {
        RackLayoutNode root;
        root.InsertChild(0).SetValue(tracker ? Host(1) : 0);
        RackLayoutNode& chain = root.InsertChild(1);
        chain.InsertChild(0).SetValue(Host(5));
        int k = 1;
        for (int m : members)
            chain.InsertChild(k++).SetValue(m < 0 ? 0 : Host(m));
        Player().GetLayout().CopyFrom(root);
        Player().PublishLayout();
    }

    // Blocks of the input (silence past its end); the left output of all of them. After each
    // block, every(block index) runs.
    template <typename Each>
    void Play(const std::vector<float>& input, size_t blocks, Each every)
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (size_t b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                {
                    const size_t k = b * kBlock + size_t(i);
                    buffer.setSample(c, i, k < input.size() ? input[k] : 0.0f);
                }
            midi.clear();
            processor->processBlock(buffer, midi);
            if (auto* t = Slot<Strandel2Processor>(1))
                t->Module().WaitUntilSetReady(10000);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
            every(b);
        }
    }
    void Play(const std::vector<float>& input)
    {
        Play(input, input.size() / kBlock, [](size_t) {});
    }

    std::unique_ptr<St2AudioProcessor> processor;
    std::vector<float> out;
};

juce::PluginDescription InstrumentEntry(const std::string& path)
{
    juce::PluginDescription d;
    d.fileOrIdentifier = juce::String::fromUTF8(path.c_str());
    d.pluginFormatName = "instrument";
    d.name = juce::File(d.fileOrIdentifier).getFileNameWithoutExtension();
    return d;
}

double HeldPitchCents(const std::vector<float>& out, double from, double to, int note)
{
    const std::vector<float> held(out.begin() + long(from * kRate), out.begin() + long(to * kRate));
    const double hz = sfz_tests::NoteHz(note);
    return 1200.0 * std::log2(FundamentalInBand(held, kRate, hz * 0.8, hz * 1.25) / hz);
}

// The share of the third harmonic in what sounds: the hard source's tone has one, the soft's none.
double ThirdHarmonicShare(const std::vector<float>& out, double from, double to, int note)
{
    const std::vector<float> held(out.begin() + long(from * kRate), out.begin() + long(to * kRate));
    const double hz = sfz_tests::NoteHz(note);
    auto level = [&](double f) {
        double re = 0, im = 0;
        for (size_t i = 0; i < held.size(); ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(held.size()));
            re += w * held[i] * std::cos(2.0 * M_PI * f * double(i) / kRate);
            im += w * held[i] * std::sin(2.0 * M_PI * f * double(i) / kRate);
        }
        return std::hypot(re, im);
    };
    const double first = level(hz), third = level(3.0 * hz);
    return third / (first + third + 1e-12);
}

// Soft regions play sines, hard ones the same pitches with a strong third harmonic; every
// region's file sounds at its key centre, and the centres lie off the played notes.
std::string WriteLayeredSource(velm_tests::SourceFolder& folder, const std::string& name, const std::string& label,
                               std::initializer_list<int> centres, double thirdHarmonic)
{
    std::string text = "<group> group_label=" + label + "\n";
    for (int c : centres)
    {
        const double hz = sfz_tests::NoteHz(c);
        std::vector<float> tone = Tone(hz, kRate, 44100, 0.35);
        const std::vector<float> third = Tone(3.0 * hz, kRate, 44100, 0.35 * thirdHarmonic);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] += third[i];
        const std::string file = label + std::to_string(c) + ".wav";
        sfz_tests::WriteWav(folder.Path(file), { tone }, kRate, SF_FORMAT_FLOAT);
        const double period = kRate / hz;
        text += "<region> sample=" + file + " lokey=0 hikey=127 lovel=1 hivel=127 pitch_keycenter=" + std::to_string(c)
                + " loop_start=0 loop_end=" + std::to_string(int(std::floor(30000.0 / period) * period + 0.5)) + "\n";
    }
    WriteText(folder.Path(name), text);
    return folder.Path(name);
}

TEST(SamplerModulesEndToEnd, ADescriptionFromTheListPlaysTrackedPlucksFromItsLayersAndComesBackFromItsPatch)
{
    constexpr int kSlot = 10;
    velm_tests::SourceFolder folder;
    WriteLayeredSource(folder, "soft.sfz", "Soft", { 44, 52 }, 0.0);
    WriteLayeredSource(folder, "hard.sfz", "Hard", { 47, 48 }, 1.0);
    const std::string description = folder.WriteDescription(
        "Guitar Layers.instrument", "source : \"soft.sfz\"\nsource : \"hard.sfz\"\n"
                                    "Soft : Layer {\npitch : 36..72\nstrike : 0..60\nprogram : Soft\n}\n"
                                    "Hard : Layer {\npitch : 36..72\nstrike : 60..128\nprogram : Hard\n}\n");
    const juce::File patch = TemporaryHomeEnvironment::Home().getChildFile("Layers.patch");
    const juce::File again = TemporaryHomeEnvironment::Home().getChildFile("Layers again.patch");

    const int notes[] = { 45, 50, 45, 50 };
    const double amplitudes[] = { 0.02, 0.05, 0.3, 0.8 };
    std::vector<Pluck> plucks;
    for (int i = 0; i < 4; ++i)
    {
        Pluck p;
        p.onset = 0.3 + 1.5 * i;
        p.note = notes[i];
        p.duration = 1.2;
        p.amplitude = amplitudes[i];
        plucks.push_back(p);
    }
    const auto input = RenderPlucks(plucks, kRate, 6.5);

    {
        // Built from the user's instrument list, laid out and saved.
        SamplerProgram program;
        program.Interface().GetEngine().GetPluginList(0).addType(InstrumentEntry(description));
        std::string error;
        program.Interface().CreateModule(error, 1, "Strandel 3", LoadData {}, false);
        program.Interface().CreateModule(error, 5, "Chain", LoadData {}, false);
        program.Interface().CreateModule(error, kSlot, description, LoadData {}, false);
        ASSERT_EQ(error, "");
        auto* sampler = program.Slot<VelmSamplerProcessor>(kSlot);
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->GetName(), description);
        EXPECT_EQ(program.Player().GetSlotInfo(kSlot)->name, description);
        program.Lay(true, { -1, kSlot });
        ASSERT_TRUE(program.Interface().SavePatchFile(patch));
    }

    std::vector<float> first;
    for (const juce::File& file : { patch, again })
    {
        SCOPED_TRACE(file.getFileName());
        SamplerProgram program;
        program.Interface().GetEngine().GetPluginList(0).addType(InstrumentEntry(description));
        std::string error;
        ASSERT_TRUE(program.Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
        auto* sampler = program.Slot<VelmSamplerProcessor>(kSlot);
        ASSERT_NE(sampler, nullptr);
        ASSERT_EQ(sampler->Module().Layers().size(), 2u);

        std::vector<std::pair<int, int>> played; // note, key centre of the first region
        program.Play(input, input.size() / kBlock, [&](size_t) {
            const VelmSamplerModule& m = sampler->Module();
            for (int k = 0; k < m.SoundingVoices(); ++k)
            {
                const SamplerVoiceState& v = m.VoiceStateAt(k);
                if (!v.released && v.regionCount > 0)
                    played.push_back({ v.note, v.regions[0]->keyCentre });
            }
        });
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            const double from = plucks[size_t(i)].onset + 0.35, to = plucks[size_t(i)].onset + 1.1;
            EXPECT_NEAR(HeldPitchCents(program.out, from, to, notes[i]), 0.0, 20.0);
            const double share = ThirdHarmonicShare(program.out, from, to, notes[i]);
            // The tracker gives the softest pluck a strike below 60, the others above.
            if (i == 0)
                EXPECT_LT(share, 0.05); // the soft layer's sine
            else
                EXPECT_GT(share, 0.3); // the hard layer's tone
        }
        ASSERT_FALSE(played.empty());
        for (const auto& [note, centre] : played)
            EXPECT_NE(note, centre);
        if (first.empty())
        {
            first = program.out;
            ASSERT_TRUE(program.Interface().SavePatchFile(again));
            continue;
        }
        // The tracking thread's timing shifts a rack's notes by a block or so from run to run: the
        // sound is compared by its level while each note is held.
        for (int i = 0; i < 4; ++i)
        {
            const size_t from = size_t((plucks[size_t(i)].onset + 0.35) * kRate), to = size_t((plucks[size_t(i)].onset + 1.1) * kRate);
            const double a = sfz_tests::Rms(std::vector<float>(first.begin() + long(from), first.begin() + long(to)));
            const double b = sfz_tests::Rms(std::vector<float>(program.out.begin() + long(from), program.out.begin() + long(to)));
            EXPECT_NEAR(b / a, 1.0, 0.1) << i;
        }
    }
}

namespace
{
// A sine recording of the note, 2 s long, as the Ripper names its files.
void WriteNoteRecording(const juce::File& bank, int note)
{
    StereoSample s;
    s.note = note;
    s.strike = 81;
    s.left = Tone(sfz_tests::NoteHz(note), kRate, 2 * kRate, 0.4);
    s.right = s.left;
    s.frames = int32_t(s.left.size());
    const auto bytes = WriteStereoSample(s);
    ASSERT_TRUE(bank.getChildFile(juce::String(note) + "_81.stereo").replaceWithData(bytes.data(), bytes.size()));
}

double Seconds(size_t blocks)
{
    return double(blocks * kBlock) / kRate;
}
} // namespace

TEST(SamplerModulesEndToEnd, AllNotesFromItsStateWalksTheBankAfterAClickOnWalkAndComesBackFromItsPatch)
{
    constexpr int kSlot = 6;
    const juce::File bank(juce::String(GetUserDataFolder("SampleBanks/RIP/Instrument")));
    ASSERT_TRUE(bank.createDirectory().wasOk());
    for (int note : { 36, 37, 60 })
        WriteNoteRecording(bank, note);
    const juce::File patch = TemporaryHomeEnvironment::Home().getChildFile("Walk.patch");
    // The walk's first note starts with the 1323rd block after the click (its counter starts at 1),
    // the second one period later.
    const size_t first = size_t(AllNotesModule::kPeriod) - 1, second = first + size_t(AllNotesModule::kPeriod);
    const std::vector<float> silence;

    std::vector<float> heard;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "built" : "reopened");
        SamplerProgram program;
        std::string error;
        if (run == 0)
        {
            const sfz_tests::StateText state("folder : \"" + bank.getFullPathName().toStdString() + "\"\n");
            program.Interface().CreateModule(error, 5, "Chain", LoadData {}, false);
            program.Interface().CreateModule(error, kSlot, "All Notes", state.Data(), false);
            ASSERT_EQ(error, "");
            program.Lay(false, { kSlot });
            ASSERT_TRUE(program.Interface().SavePatchFile(patch));
        }
        else
            ASSERT_TRUE(program.Interface().LoadPatch(patch.getFullPathName().toStdString(), error)) << error;
        auto* player = program.Slot<AllNotesProcessor>(kSlot);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->Module().Folder(), bank.getFullPathName().toStdString());
        ASSERT_EQ(player->Module().Samples()->samples.size(), 3u);

        const Sprite panel(100.0f, 400.0f);
        PanelDriver driver(*player, panel);
        driver.Frame();
        EXPECT_EQ(driver.Count("WALK"), 1);
        EXPECT_EQ(driver.Count("81"), 1); // the selector lists the bank's strike level
        MouseState click = PanelDriver::Centre(panel.SubSprite(Bounds { 0.05f, 0.63f, 0.9f, 0.15f }));
        click.click = 1;
        driver.Frame(click);
        ASSERT_TRUE(player->Module().IsWalking());

        const size_t blocks = run == 0 ? second + 400 : first + 400;
        program.Play(silence, blocks, [](size_t) {});
        const std::vector<float>& out = program.out;
        EXPECT_LT(sfz_tests::Rms(std::vector<float>(out.begin(), out.begin() + long((first - 1) * kBlock))), 1e-6);
        const double start36 = Seconds(first - 1);
        EXPECT_NEAR(HeldPitchCents(out, start36 + 0.05, start36 + 1.0, 36), 0.0, 20.0);
        if (run == 0)
        {
            const double start37 = Seconds(second - 1);
            EXPECT_LT(sfz_tests::Rms(std::vector<float>(out.begin() + long(start37 * kRate) - 40 * kBlock,
                                                        out.begin() + long(start37 * kRate))), 1e-6); // the silence between
            EXPECT_NEAR(HeldPitchCents(out, start37 + 0.05, start37 + 1.0, 37), 0.0, 20.0);
            heard.assign(out.begin(), out.begin() + long((first + 400) * kBlock));
        }
        else
        {
            // No tracker plays here: the reopened walk sounds sample for sample as the first.
            ASSERT_EQ(out.size(), heard.size());
            double difference = 0.0;
            for (size_t i = 0; i < out.size(); ++i)
                difference = std::max(difference, std::fabs(double(out[i]) - heard[i]));
            EXPECT_LT(difference, 1e-6);
        }
    }
}

TEST(SamplerModulesEndToEnd, TheVelmplerPatchHoldsTheSamplerInItsChain)
{
    SamplerProgram program;
    program.Interface().BuildSamplerPatch();
    auto* sampler = program.Slot<SFZSamplerProcessor>(10);
    ASSERT_NE(sampler, nullptr) << "slot 10 holds the sampler the patch names";
    EXPECT_EQ(program.Player().GetSlotInfo(10)->name, "Velmpler");
    Pluck p;
    p.onset = 0.2;
    p.note = 50;
    p.amplitude = 0.3;
    const auto input = RenderPlucks({ p }, kRate, 1.0);
    program.Play(input);
    // In the chain after the tracker, it plays the frames and replaces the guitar's sound: with no
    // instrument given, by silence.
    EXPECT_GT(sampler->GetBlocksProcessed(), 0);
    EXPECT_GT(sfz_tests::Rms(input), 0.05);
    EXPECT_LT(sfz_tests::Rms(program.out), 1e-6);
}
} // namespace sampler_e2e

namespace sampler_e2e
{
namespace
{
// How far a is from its best multiple of b over n samples, relative to a's level.
double ScaledDistance(const float* a, const float* b, size_t n)
{
    double ab = 0.0, bb = 0.0, aa = 0.0;
    for (size_t i = 0; i < n; ++i)
        ab += double(a[i]) * b[i], bb += double(b[i]) * b[i], aa += double(a[i]) * a[i];
    if (aa <= 0.0 || bb <= 0.0)
        return 1.0;
    const double g = ab / bb;
    double residual = 0.0;
    for (size_t i = 0; i < n; ++i)
        residual += (a[i] - g * b[i]) * (a[i] - g * b[i]);
    return std::sqrt(residual / aa);
}

// The block where recording starts in input, the input's level scaled by the rack's input gain;
// -1 when it lies nowhere in it.
long FindTake(const std::vector<float>& input, const std::vector<float>& recording)
{
    for (size_t start = 0; start + recording.size() <= input.size(); start += kBlock)
        if (ScaledDistance(recording.data(), input.data() + start, recording.size()) < 1e-3)
            return long(start / kBlock);
    return -1;
}
} // namespace

TEST(SamplerModulesEndToEnd, TheRipperFollowsTrackedPlucksAndLeavesTheirRecordingsForTheAllNotesPlayer)
{
    constexpr int kSlot = 7, kPlayerSlot = 6;
    const juce::File bank(juce::String(GetUserDataFolder("SampleBanks/RIP/Instrument")));
    bank.deleteRecursively();
    const int notes[] = { 45, 50, 45 };
    std::vector<Pluck> plucks;
    for (int i = 0; i < 3; ++i)
    {
        Pluck p;
        p.onset = 0.3 + 1.5 * i;
        p.note = notes[i];
        p.duration = 1.2;
        p.amplitude = 0.3;
        plucks.push_back(p);
    }
    const auto input = RenderPlucks(plucks, kRate, 5.0);
    // The silence played after the input, so that the last note's recording runs on into it.
    std::vector<float> played = input;
    played.resize(input.size() / kBlock * kBlock);
    const juce::File patch = TemporaryHomeEnvironment::Home().getChildFile("Ripper.patch");
    {
        SamplerProgram program;
        std::string error;
        program.Interface().CreateModule(error, 1, "Strandel 3", LoadData {}, false);
        program.Interface().CreateModule(error, 5, "Chain", LoadData {}, false);
        program.Interface().CreateModule(error, kSlot, "Ripper", LoadData {}, false);
        ASSERT_EQ(error, "");
        ASSERT_NE(program.Slot<RipperProcessor>(kSlot), nullptr);
        program.Lay(true, { -1, kSlot });
        ASSERT_TRUE(program.Interface().SavePatchFile(patch));
    }
    // Nothing was played: the first program's end leaves an empty bank folder.
    ASSERT_TRUE(bank.isDirectory());
    EXPECT_EQ(bank.getNumberOfChildFiles(juce::File::findFiles), 0);
    {
        SamplerProgram program;
        std::string error;
        ASSERT_TRUE(program.Interface().LoadPatch(patch.getFullPathName().toStdString(), error)) << error;
        auto* ripper = program.Slot<RipperProcessor>(kSlot);
        ASSERT_NE(ripper, nullptr);
        program.Play(played);
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const double from = plucks[size_t(i)].onset + 0.35, to = plucks[size_t(i)].onset + 1.1;
            EXPECT_NEAR(HeldPitchCents(program.out, from, to, notes[i]), 0.0, 10.0);
        }
        EXPECT_EQ(ripper->Module().Note(), 45);
    } // the program's end clears the rack: the Ripper writes its bank

    // One file per note and strike: the tracker may strike the two A2 plucks differently.
    std::map<long, StereoSample> takes; // by their first block
    for (const auto& f : bank.findChildFiles(juce::File::findFiles, false, "*.stereo"))
    {
        SCOPED_TRACE(f.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(f.loadFileAsData(bytes));
        StereoSample s;
        ASSERT_EQ(ReadStereoSample(static_cast<const uint8_t*>(bytes.getData()), bytes.getSize(), s), "");
        EXPECT_EQ(f.getFileName(), juce::String(s.note) + "_" + juce::String(s.strike) + ".stereo");
        EXPECT_EQ(s.right, s.left);
        const long start = FindTake(played, s.left);
        ASSERT_GE(start, 0);
        takes[start] = s;
    }
    ASSERT_GE(takes.size(), 2u);
    ASSERT_LE(takes.size(), 3u);
    // Each take starts with its pluck, runs on to the next one's start, the last to the end.
    std::vector<int> order;
    long end = -1;
    for (const auto& [start, take] : takes)
    {
        order.push_back(take.note);
        const size_t i = order.size() - 1 + (takes.size() == 2 ? 1 : 0); // the pluck it starts with
        EXPECT_NEAR(double(start * kBlock) / kRate, plucks[i].onset + 0.07, 0.08) << i;
        if (end >= 0)
            EXPECT_EQ(end, start);
        end = start + long(take.left.size() / kBlock);
    }
    EXPECT_EQ(size_t(end * kBlock), played.size());
    if (takes.size() == 3)
        EXPECT_EQ(order, (std::vector<int> { 45, 50, 45 }));
    else
        EXPECT_EQ(order, (std::vector<int> { 50, 45 })); // the second A2 replaced the first

    // The All Notes player, given the folder, plays A2's recording at its turn of the walk.
    SamplerProgram program;
    std::string error;
    const sfz_tests::StateText state("folder : \"" + bank.getFullPathName().toStdString() + "\"\n");
    program.Interface().CreateModule(error, 5, "Chain", LoadData {}, false);
    program.Interface().CreateModule(error, kPlayerSlot, "All Notes", state.Data(), false);
    ASSERT_EQ(error, "");
    program.Lay(false, { kPlayerSlot });
    auto* player = program.Slot<AllNotesProcessor>(kPlayerSlot);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->Module().Samples()->samples.size(), takes.size());
    player->Module().ToggleWalk();
    // Note n starts with block (n - 36) periods after the walk's first, the 1323rd.
    const size_t start45 = size_t(AllNotesModule::kPeriod) - 1 + size_t(45 - 36) * size_t(AllNotesModule::kPeriod);
    program.Play({}, start45 + 300, [](size_t) {});
    const std::vector<float> heard(program.out.begin() + long((start45 - 1) * kBlock), program.out.end());
    // With two takes of A2 the walk plays the one whose strike lies nearer 81.
    const StereoSample* walked = nullptr;
    for (const auto& [start, take] : takes)
        if (take.note == 45 && (walked == nullptr || std::abs(take.strike - 81) < std::abs(walked->strike - 81)))
            walked = &take;
    ASSERT_NE(walked, nullptr);
    ASSERT_GE(walked->left.size(), heard.size());
    EXPECT_LT(ScaledDistance(heard.data(), walked->left.data(), heard.size()), 1e-3);
    EXPECT_GT(sfz_tests::Rms(heard), 0.01);
}
} // namespace sampler_e2e
