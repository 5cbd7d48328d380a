/*
 * Checks a convolution reverb whose response comes either from a 64-bit seed or from an audio
 * file. Tests build modules with Make(), optionally from saved text or bytes, and push audio
 * through Block(). Knob values live in the fake host's tables, which the modules of a test share:
 * loading and generating work on the edit table, while audio sees a change only after Commit()
 * copies it across. Later tests load, generate, save and process from several threads at once, and
 * the last one drives the module through ReverbProcessor.
 */
#include "modules/effects/convolution/GenerateReverbImpulseResponse.h"
#include "modules/effects/convolution/ReverbBinaryState.h"
#include "modules/effects/convolution/ReverbModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "app/TreeTextReader.h"
#include "dsp/ConvolutionReference.h"
#include "engine/AudioNoticeCodes.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/SecretModuleAPI.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"
#include "support/UniqueTempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace
{
// Reports a sample rate and block size that a test can change. They are set before Make(), so the
// module is built against those numbers.
class RatedHost : public FakeModuleAPI
{
public:
    void GetSampleRate(int& r, int& b) override
    {
        r = rate;
        b = block;
    }
    int rate = 44100, block = 128;
};

struct ReverbFixture : ::testing::Test
{
    // The module's api and the host's tables are addressed by this one slot, so Edit() and
    // Commit() work on the same entries that the module reads and writes.
    static constexpr int kSlot = 31;
    // Declared before api, which is built from it. The fixture outlives the modules created in a
    // test body, so both are still there when those modules are destroyed.
    RatedHost host;
    SecretModuleAPI api { host, kSlot };
    juce::File folder = UniqueTempFolder("reverb");

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    ModulationDesc* Edit() { return host.GetRenderModulations(kSlot); }
    // The engine copies the edit table to the audio side; tests do it by hand.
    void Commit()
    {
        // This has to follow the last edit before a block runs, because a knob set afterwards
        // stays out of the process table until the next call.
        for (int i = 0; i < 24; ++i)
            host.GetProcessModulations(kSlot)[i] = Edit()[i];
    }
    // Builds a module from saved text, from binary bytes or, with both empty, from nothing. The
    // tree and the byte range are locals that end with this call, so the constructor must have
    // finished with them by the time it returns.
    std::unique_ptr<ReverbModule> Make(const std::string& text = {}, const std::vector<uint8_t>& bytes = {})
    {
        std::unique_ptr<TreeTextNode> tree;
        LoadData data;
        ByteRange range;
        if (!text.empty())
        {
            // The parser gets a complete named block, so the text passed in must end its last line
            // itself: "drywet : 0.75\n" becomes "state : {\ndrywet : 0.75\n}\n".
            const std::string block = "state : {\n" + text + "}\n";
            tree = TreeTextReader::ParseText(block.c_str(), block.size());
            EXPECT_NE(tree, nullptr);
            data.tree = tree.get();
        }
        if (!bytes.empty())
        {
            range = { bytes.data(), bytes.data() + bytes.size() };
            data.bytes = &range;
        }
        auto m = std::make_unique<ReverbModule>(api, data);
        // There is no processor when the host's rate or block size is unusable or when a named
        // file can't be read, so the pointer is checked. Tests start in offline mode; the
        // real-time test switches the module back.
        if (auto p = m->GetProcessor())
            p->setNonRealtime(true);
        m->SetNonRealtime(true);
        return m;
    }
    // Saves the module and returns its text with the spaces before each line end removed, so that
    // expected strings can be written without the writer's padding.
    static std::string Saved(ReverbModule& m)
    {
        ByteBuffer writer;
        EXPECT_TRUE(m.Save(writer, nullptr));
        std::string out;
        for (char ch : writer.ToIndentedText())
        {
            // Spaces are popped only when a newline arrives. Spaces inside a line stay, and so
            // would any after the last newline.
            if (ch == '\n')
                while (!out.empty() && out.back() == ' ')
                    out.pop_back();
            out += ch;
        }
        return out;
    }
    // Writes a 16-bit file with a click every 37 samples, the same in each channel, and silence
    // between. The clicks shrink as 0.5, 0.25, 0.167 at samples 0, 37 and 74, which gives a
    // decaying response that is easy to tell from a generated one.
    juce::File WriteWav(const std::string& name, int channels, double rate, int length)
    {
        const juce::File f = folder.getChildFile(name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w(
            wav.createWriterFor(new juce::FileOutputStream(f), rate, unsigned(channels), 16, {}, 0));
        juce::AudioBuffer<float> b(channels, length);
        b.clear();
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; i += 37)
                b.setSample(ch, i, 0.5f / float(1 + i / 37));
        // The writer owns the stream and completes the header when it is destroyed on return, so
        // the file is ready to be read only once this function has ended.
        w->writeFromAudioSampleBuffer(b, 0, length);
        return f;
    }
    // One 128-sample stereo block through the module; returns left then right.
    static std::vector<float> Block(ReverbModule& m, const std::vector<float>& left, const std::vector<float>& right)
    {
        // The buffer takes its size from the left channel, so right must have the same length. A
        // test can pass a length other than 128 to see how the module treats it.
        SignalBuffer audio(int(left.size()));
        StereoBlock* s = audio.AsStereo();
        std::copy(left.begin(), left.end(), s->left);
        std::copy(right.begin(), right.end(), s->right);
        m.ProcessAudio(audio, nullptr);
        // The stereo pointer is fetched again so that the result is read from what the buffer
        // holds after the call. It is copied out before Clear().
        s = audio.AsStereo();
        std::vector<float> out(s->left, s->left + left.size());
        out.insert(out.end(), s->right, s->right + right.size());
        audio.Clear();
        return out;
    }
};

// Compares two responses bit for bit, without a tolerance. The shapes are compared first because
// memcmp reads as many samples from b as a has. Two responses without channels count as equal.
bool SameResponse(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * size_t(a.getNumSamples())) != 0)
            return false;
    return true;
}

// The seed carries the room settings in its top bytes: 38, 48 and 63 become the knob values 0.38,
// 0.48 and 0.63 at indexes 2, 3 and 4. Index 0 is the dry/wet, which is saved separately.
TEST_F(ReverbFixture, FreshModuleGeneratesTheDefaultSeedAndSavesIt)
{
    auto m = Make();
    EXPECT_EQ(m->GetCategory(), 5);
    EXPECT_EQ(m->GetSeed(), kDefaultReverbSeed);
    // The room byte sets the length in steps of 512 samples: 38 * 512 = 19456.
    EXPECT_EQ(m->CopyResponse().getNumSamples(), 19456);
    EXPECT_NEAR(Edit()[2].Value(), 0.38, 1e-6);
    EXPECT_NEAR(Edit()[3].Value(), 0.48, 1e-6);
    EXPECT_NEAR(Edit()[4].Value(), 0.63, 1e-6);
    EXPECT_NEAR(Edit()[0].Value(), 0.5, 1e-6);
    EXPECT_EQ(host.GetParameterFlags(kSlot, 0), 3);
    // The text holds the seed but none of the three room knobs, since they can be derived from it.
    // That is what the reload below relies on.
    const std::string text = Saved(*m);
    EXPECT_EQ(text, "seed : 2751769258435193524\ndrywet : 0.50\n");

    Edit()[2].SetValue(0.0); // reloading must restore the knobs from the seed
    // Both modules write to the same edit table, so the knob zeroed above can only come back to
    // 0.38 through this load.
    auto again = Make(text);
    EXPECT_EQ(again->GetSeed(), kDefaultReverbSeed);
    EXPECT_NEAR(Edit()[2].Value(), 0.38, 1e-6);
    EXPECT_TRUE(SameResponse(again->CopyResponse(), m->CopyResponse()));
}

// A key counts when it begins with the expected word, so "seedling" is read as the seed and
// "drywetness" as the dry/wet.
TEST_F(ReverbFixture, LoadReadsKeysByTheirPrefixes)
{
    auto m = Make("seedling : -1\ndrywetness : 0.25\n");
    // The text -1 wraps to a seed with all 64 bits set, which makes each of its bytes 255.
    EXPECT_EQ(m->GetSeed(), ~uint64_t(0));
    // The length uses the full byte, 255 * 512 = 130560 samples, although the room knob made from
    // the same byte stops at 1.
    EXPECT_EQ(m->CopyResponse().getNumSamples(), 255 * 512);
    EXPECT_NEAR(Edit()[0].Value(), 0.25, 1e-6);
    EXPECT_NEAR(Edit()[2].Value(), 1.0, 1e-6); // byte 255 is limited to 1
    // Only a dry/wet: Load declines and the default seed is generated.
    auto d = Make("drywet : 0.75\n");
    EXPECT_EQ(d->GetSeed(), kDefaultReverbSeed);
    // The dry/wet is applied even though the load as a whole is declined.
    EXPECT_NEAR(Edit()[0].Value(), 0.75, 1e-6);
}

TEST_F(ReverbFixture, AFileResponseReplacesTheSeedUntilGenerate)
{
    const juce::File wav = WriteWav("room.wav", 2, 48000.0, 9000);
    auto m = Make();
    // LoadResource() returns an empty string on success and a message otherwise.
    EXPECT_EQ(m->LoadResource(wav.getFullPathName().toStdString()), "");
    // A seed of 0 marks a response that came from a file. Saving then writes the file's path in
    // place of the seed.
    EXPECT_EQ(m->GetSeed(), 0u);
    EXPECT_EQ(m->GetResponseRate(), 48000);
    EXPECT_EQ(m->CopyResponse().getNumSamples(), 9000);
    EXPECT_EQ(Saved(*m), "file : \"" + wav.getFullPathName().toStdString() + "\"\ndrywet : 0.50\n");

    // The panel shows the room knobs only for a generated response.
    const Sprite panel;
    MouseState mouse;
    alignas(16) unsigned char pageStorage[64] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage); // the panel never touches it
    // Counts the draw items of a single panel frame. The list is cleared first, or the counts of
    // successive frames would add up and could not be compared.
    const auto drawn = [&] {
        api.GetDrawList().clear();
        m->DrawControls(panel, mouse, page);
        return api.GetDrawList().size();
    };
    // The loaded response is plotted by the next panel frame on the render thread, not by the
    // thread that loaded it.
    EXPECT_TRUE(m->GetDisplayPoints().empty()) << "the loading thread plots nothing";
    // This frame also does the plotting, so the check for empty points has to come before it and
    // the check for their number after it.
    const size_t withFile = drawn();
    EXPECT_EQ(m->GetDisplayPoints().size(), 2u * 9000u);
    auto reloaded = Make(Saved(*m));
    EXPECT_EQ(reloaded->GetResponseFile(), wav);
    EXPECT_EQ(reloaded->CopyResponse().getNumSamples(), 9000);

    // The three knobs are set before GenerateFromKnobs(), which reads the edit table; no Commit()
    // is needed. They turn into seed bytes as hundredths, so 0.2 becomes 20.
    Edit()[2].SetValue(0.2);
    Edit()[3].SetValue(0.3);
    Edit()[4].SetValue(0.0);
    m->GenerateFromKnobs();
    EXPECT_EQ(m->GetResponseFile(), juce::File());
    const ReverbSeedBytes b = SplitReverbSeed(m->GetSeed());
    EXPECT_EQ(b.room, 20);
    EXPECT_EQ(b.damping, 30);
    EXPECT_EQ(b.reflection, 0);
    // The mask keeps the low 40 bits, the part of the seed below the three knob bytes, which must
    // not be left at zero.
    EXPECT_NE(m->GetSeed() & 0xffffffffffull, 0u);
    EXPECT_EQ(m->CopyResponse().getNumSamples(), 20 * 512);
    // The same panel draws three more items now, one for each of the room, damping and reflection
    // knobs.
    EXPECT_EQ(drawn(), withFile + 3);
    // A result of 0 from rfind with start position 0 means that the text begins with this key.
    EXPECT_EQ(Saved(*m).rfind("seed : ", 0), 0u);
}

// Each refused load must report its path and leave both the seed and the samples as they were.
TEST_F(ReverbFixture, BadFilesAreRefusedAndTheResponseKept)
{
    auto m = Make();
    const auto before = m->CopyResponse();
    // This one is a readable file, refused for its length: 45 seconds, or 360000 samples at 8 kHz.
    const juce::File tooLong = WriteWav("long.wav", 1, 8000.0, 8000 * 45);
    juce::File truncated = folder.getChildFile("cut.wav");
    {
        juce::MemoryBlock bytes;
        WriteWav("whole.wav", 2, 44100.0, 40000).loadFileAsData(bytes);
        // Only the first 200 bytes of the complete file are kept, so far fewer samples are present
        // than the 40000 that were written.
        truncated.replaceWithData(bytes.getData(), 200);
    }
    const juce::File text = folder.getChildFile("notes.wav");
    text.replaceWithText("not audio at all");
    for (const juce::File& f : { tooLong, truncated, text, folder.getChildFile("missing.wav") })
    {
        const std::string path = f.getFullPathName().toStdString();
        EXPECT_EQ(m->LoadResource(path), "Can't load " + path + " as impulse response");
        EXPECT_EQ(m->GetSeed(), kDefaultReverbSeed);
        EXPECT_TRUE(SameResponse(m->CopyResponse(), before)) << path;
    }
    // A file named in a patch that no longer reads leaves the module without a response: audio
    // passes untouched.
    auto gone = Make("file : \"" + folder.getChildFile("missing.wav").getFullPathName().toStdString() + "\"\n");
    EXPECT_EQ(gone->GetProcessor(), nullptr);
}

TEST_F(ReverbFixture, DryWetMixesInputAndConvolution)
{
    auto m = Make();
    std::vector<float> impulse(128, 0.0f), silence(128, 0.0f);
    impulse[5] = 1.0f;
    // The knob is set after Make(), because building a module can write the edit table, and before
    // Commit(), which carries it to the audio side.
    Edit()[0].SetValue(0.0);
    Commit();
    // At 0 the output must equal the input exactly. The lambda doubles the impulse to match the
    // left-then-right layout that Block() returns.
    EXPECT_EQ(Block(*m, impulse, impulse), [&] { auto v = impulse; v.insert(v.end(), impulse.begin(), impulse.end()); return v; }());

    // Fully wet: the stereo response, normalised, convolved with the mono mix.
    auto wet = Make();
    Edit()[0].SetValue(1.0);
    Commit();
    const auto p = wet->GetProcessor();
    const auto ir = wet->CopyResponse();
    // The impulse goes into the left channel only, so the mono mix is half of it. That is where
    // the 0.5 in the expected values comes from.
    const auto out = Block(*wet, impulse, silence);
    for (int i = 0; i < 128; ++i)
    {
        // With the impulse at sample 5, output sample 7 must hold response sample 2, scaled.
        // Samples 0 to 4 must be silent, and there is no added delay.
        const float expectedLeft = i >= 5 ? 0.5f * ir.getSample(0, i - 5) * p->GetOutputGain() : 0.0f;
        const float expectedRight = i >= 5 ? 0.5f * ir.getSample(1, i - 5) * p->GetOutputGain() : 0.0f;
        EXPECT_NEAR(out[size_t(i)], expectedLeft, 1e-6f) << i;
        EXPECT_NEAR(out[size_t(128 + i)], expectedRight, 1e-6f) << i;
    }
}

TEST_F(ReverbFixture, TheAudioStepAllocatesNothing)
{
    auto m = Make();
    Commit();
    SignalBuffer audio(128);
    Block(*m, std::vector<float>(128, 0.1f), std::vector<float>(128, 0.2f)); // the payload pool warms up
    // The watch starts after the warm-up block and after the test's own vectors were made, so it
    // counts what happens in the loop alone.
    allocation_counter::ScopedAllocationWatch watch;
    for (int b = 0; b < 200; ++b) // crosses several tail blocks
    {
        StereoBlock* s = audio.AsStereo();
        std::fill(s->left, s->left + 128, b % 3 == 0 ? 0.5f : 0.0f);
        std::fill(s->right, s->right + 128, 0.25f);
        m->ProcessAudio(audio, nullptr);
    }
    // Read before Clear(), so that emptying the buffer can't affect the count.
    EXPECT_EQ(watch.Count(), 0);
    audio.Clear();
}

// In real time the audio step hands tail steps over without a lock or a wait; held tail threads
// make tail blocks late, which is said in an audio notice.
TEST_F(ReverbFixture, InRealTimeTheAudioStepNeverWaitsAndLateTailsRaiseANotice)
{
    auto m = Make();
    m->SetNonRealtime(false);
    Commit();
    AudioNoticeQueue notices;
    m->SetNoticeQueue(&notices);
    SignalBuffer audio(128);
    // Fills and processes n blocks in the one buffer made above. Block() would allocate vectors
    // and disturb the counts taken below.
    const auto blocks = [&](int n) {
        for (int b = 0; b < n; ++b)
        {
            StereoBlock* s = audio.AsStereo();
            std::fill(s->left, s->left + 128, b % 3 == 0 ? 0.5f : 0.0f);
            std::fill(s->right, s->right + 128, 0.25f);
            m->ProcessAudio(audio, nullptr);
        }
    };
    blocks(1); // the payload pool warms up
    {
        allocation_counter::ScopedAllocationWatch watch;
        blocks(200); // crosses three tail blocks
        EXPECT_EQ(watch.Count(), 0);
        EXPECT_EQ(watch.Locks(), 0);
        EXPECT_EQ(watch.FailedTryLocks(), 0);
        EXPECT_EQ(watch.Waits(), 0);
    }
    const auto processor = m->GetProcessor();
    ASSERT_NE(processor, nullptr);
    // The late count runs on over the module's life, so its value before the hold is kept and the
    // check below looks for a rise.
    const uint64_t lateBefore = m->LateTailBlocks();
    AudioNotice drained;
    // Empties the queue, so the notices read later date from the time the tail threads were held.
    while (notices.Pop(drained))
        ;
    for (int k = 0; k < processor->GetNumConvolvers(); ++k)
        processor->GetConvolver(k)->HoldBackgroundForTesting(true);
    blocks(200);
    // Released before the assertions, because a failing ASSERT leaves the test at once and would
    // skip this.
    for (int k = 0; k < processor->GetNumConvolvers(); ++k)
        processor->GetConvolver(k)->HoldBackgroundForTesting(false);
    ASSERT_GT(m->LateTailBlocks(), lateBefore);
    AudioNotice notice, last;
    int raised = 0;
    // Other notices are discarded. The last late-tail notice is kept because its value is the
    // running total, which must agree with the module's own count.
    while (notices.Pop(notice))
        if (notice.code == int32_t(AudioNoticeCode::reverbTailLate))
            last = notice, ++raised;
    ASSERT_GT(raised, 0);
    EXPECT_EQ(last.kind, AudioNotice::Kind::coded);
    EXPECT_EQ(uint64_t(last.value), m->LateTailBlocks());
    EXPECT_EQ(last.slot, kSlot);
    EXPECT_EQ(AudioNoticeLine(last).rfind("Warning: Reverb tails dropped", 0), 0u);
    audio.Clear();
}

// A worker loads a file response while the panel paints the plot, generates and the patch is
// saved: the file name, seed and plotted points are never read half-written.
TEST_F(ReverbFixture, AResponseLoadedOnAWorkerWhileThePanelPaintsAndSaves)
{
    auto m = Make();
    const std::string wav = WriteWav("w.wav", 1, 44100.0, 12000).getFullPathName().toStdString();
    std::atomic<bool> done { false };
    std::thread worker([&] {
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(m->LoadResource(wav), "");
        done = true;
    });
    int rounds = 0;
    // At least three rounds run even if the worker finishes first, so round 1, the first one that
    // generates, is reached on every run.
    while (!done.load() || rounds < 3)
    {
        m->PaintBackground("Reverb");
        const std::vector<float> points = m->GetDisplayPoints();
        // Plotted points are values from 0 to 1. An empty plot passes too, as nothing may have
        // been drawn yet.
        EXPECT_TRUE(std::all_of(points.begin(), points.end(), [](float v) { return v >= 0.0f && v <= 1.0f; }));
        const std::string saved = Saved(*m);
        // Either key is acceptable here, since a load and a generate can each have been the latest
        // change.
        EXPECT_TRUE(saved.find("file : ") != std::string::npos || saved.find("seed : ") != std::string::npos);
        if (rounds % 4 == 1)
            m->GenerateFromKnobs();
        ++rounds;
    }
    // After the join no other thread changes the response, so one more load gives a known end
    // state to check.
    worker.join();
    EXPECT_EQ(m->LoadResource(wav), "");
    EXPECT_EQ(m->GetResponseFile().getFullPathName().toStdString(), wav);
    EXPECT_EQ(m->GetSeed(), 0u);
    EXPECT_NE(Saved(*m).find("file : "), std::string::npos);
}

TEST_F(ReverbFixture, WithoutARateOrWithAnotherBlockSizeAudioPassesUntouched)
{
    // A ramp has a different value in each sample, so a shifted, scaled or swapped block would not
    // compare equal.
    std::vector<float> x(128);
    for (int i = 0; i < 128; ++i)
        x[size_t(i)] = float(i) / 128.0f;
    auto expected = x;
    expected.insert(expected.end(), x.begin(), x.end());
    for (auto [rate, block] : { std::pair { 0, 128 }, { 44100, 64 } })
    {
        host.rate = rate;
        host.block = block;
        auto m = Make();
        // A rate of 0, or a host block of 64, leaves the module without a processor.
        EXPECT_EQ(m->GetProcessor(), nullptr);
        Commit();
        EXPECT_EQ(Block(*m, x, x), expected);
    }
    // A block of a size other than the module's passes too.
    host.rate = 44100;
    host.block = 128;
    auto m = Make();
    // The host says 128 again and the module has its convolver, but this block has only 64 samples
    // and must come out unchanged.
    std::vector<float> shortBlock(64, 0.25f);
    const auto out = Block(*m, shortBlock, shortBlock);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.25f; }));
}

TEST_F(ReverbFixture, BinaryStatesOfAnyBytes)
{
    // Lays out a state as one kind byte, the payload and then the four bytes of a float dry/wet.
    const auto bytesOf = [](char kind, const void* a, size_t an, float dryWet) {
        std::vector<uint8_t> v { uint8_t(kind) };
        v.insert(v.end(), static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(a) + an);
        const auto* f = reinterpret_cast<const uint8_t*>(&dryWet);
        v.insert(v.end(), f, f + 4);
        return v;
    };
    // The top byte 20 gives a length of 20 * 512 = 10240 samples; 777 fills the low bits to show
    // that the whole seed is kept.
    const int64_t seed = int64_t((uint64_t(20) << 56) | 777);
    auto e = Make({}, bytesOf('e', &seed, 8, 3.0f));
    EXPECT_EQ(e->GetSeed(), uint64_t(seed));
    // The stored dry/wet of 3.0 is limited to 1.
    EXPECT_NEAR(Edit()[0].Value(), 1.0, 1e-6);
    EXPECT_EQ(e->CopyResponse().getNumSamples(), 20 * 512);

    const std::string path = WriteWav("b.wav", 1, 44100.0, 3000).getFullPathName().toStdString();
    // The size includes the path's closing zero, which separates it from the float behind it.
    auto d = Make({}, bytesOf('d', path.c_str(), path.size() + 1, 0.25f));
    EXPECT_EQ(d->GetResponseFile().getFullPathName().toStdString(), path);
    EXPECT_NEAR(Edit()[0].Value(), 0.25, 1e-6);
    EXPECT_EQ(d->CopyResponse().getNumSamples(), 3000);

    // Truncated or unknown kinds: the default seed, dry/wet untouched.
    for (const auto& bytes : { std::vector<uint8_t> { 'x', 1, 2 }, std::vector<uint8_t>(12, 'e'),
                               std::vector<uint8_t> { 'd', 'a', 'b' }, std::vector<uint8_t> { 'd', 'a', 0, 1, 2, 3 } })
    {
        // A full 'e' state takes 1 + 8 + 4 = 13 bytes, so twelve are one too few. In the 'd'
        // cases, one path has no closing zero and the other leaves three bytes for the four-byte
        // float.
        ReverbBinaryState state;
        ASSERT_TRUE(ParseReverbBinaryState(bytes.data(), int(bytes.size()), state));
        EXPECT_EQ(state.kind, ReverbBinaryState::defaultSeed);
        // Set to a value no default uses, so a load that touched the dry/wet would show.
        Edit()[0].SetValue(0.9);
        ASSERT_TRUE(e->LoadBinary(bytes.data(), int(bytes.size())));
        EXPECT_EQ(e->GetSeed(), kDefaultReverbSeed);
        EXPECT_NEAR(Edit()[0].Value(), 0.9, 1e-6);
        EXPECT_EQ(Make({}, bytes)->GetSeed(), kDefaultReverbSeed);
    }
    ReverbBinaryState state;
    // No bytes at all is the one input that the parser declines; damaged bytes still give a state,
    // the default one.
    EXPECT_FALSE(ParseReverbBinaryState(nullptr, 0, state));
}

TEST_F(ReverbFixture, ResponseChangesFromOtherThreadsWhileBlocksRun)
{
    auto m = Make();
    Commit();
    const std::string wav = WriteWav("t.wav", 2, 44100.0, 20000).getFullPathName().toStdString();
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        std::vector<float> x(128, 0.0f);
        while (!done.load())
        {
            // The first sample switches between 0.5 and 0 from block to block, so the convolver
            // keeps getting new input while its response is exchanged.
            x[0] = x[0] == 0.0f ? 0.5f : 0.0f;
            const auto out = Block(*m, x, x);
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v));
            ++blocks;
        }
    });
    std::thread loader([&] {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m->LoadResource(wav), "");
    });
    // Generates on this thread while the loader thread reads files, so two sources compete for the
    // response under running audio.
    for (int i = 0; i < 4; ++i)
        m->GenerateFromKnobs();
    loader.join();
    const int before = blocks.load();
    // Waits for 20 more blocks after the last change, so the final response is also run through
    // the audio thread.
    while (blocks.load() < before + 20)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_GT(blocks.load(), 20);
}
}

TEST_F(ReverbFixture, TheProcessorPassesTheHostsOfflineFlagToTheConvolver)
{
    // Declared before the processor, which is given its address, so the flag outlives it.
    std::atomic<bool> offline { false };
    ReverbProcessor processor(host, kSlot, LoadData {}, &offline);
    processor.SetSampleRate(44100, 128);
    SignalBuffer audio(128);
    // Asks the module for its convolver on each use, so a check doesn't hold on to one that has
    // been replaced.
    const auto convolver = [&] { return processor.Module().GetProcessor(); };
    ASSERT_NE(convolver(), nullptr);
    processor.ProcessAudio(audio, nullptr);
    EXPECT_FALSE(convolver()->isNonRealtime());
    // The flag is only stored here. The convolver follows at the next ProcessAudio(), which is why
    // a block runs before each check.
    offline = true;
    processor.ProcessAudio(audio, nullptr);
    EXPECT_TRUE(convolver()->isNonRealtime());
    offline = false;
    processor.ProcessAudio(audio, nullptr);
    EXPECT_FALSE(convolver()->isNonRealtime());
}
