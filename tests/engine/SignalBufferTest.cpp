/*
 * Exercises the buffer's conversions between block kinds, its sums, copies, gains and fades, and
 * the return of payloads to the pool. The cases fill a block through one accessor, then read it
 * through another or through the payload itself. An accessor converts in place and gives the old
 * block back, so a block pointer fetched earlier must not be used after a change of kind. Where a
 * test has to see the kind as it stands, it casts the payload instead of calling an accessor.
 */
#include "engine/SignalBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// Leaves the buffer stereo whatever it was before. Only the counted samples are written, so
// anything past the count is not set here.
void fillStereo(SignalBuffer& b, float l, float r)
{
    auto* s = b.AsStereo();
    for (int i = 0; i < b.count; ++i)
    {
        s->left[i] = l;
        s->right[i] = r;
    }
}
}

TEST(SignalBuffer, NewBuffersClampTheirCountAndStartEmpty)
{
    // A request for 300 samples is cut to the 256 a block can hold, and the buffer stays Empty
    // until an accessor needs a block.
    SignalBuffer b(300);
    EXPECT_EQ(b.kind, Empty);
    EXPECT_EQ(b.count, 256);
    auto* m = b.AsMono();
    EXPECT_EQ(m->count, 256);
    for (float s : m->samples)
        EXPECT_EQ(s, 0.0f);
    // Clearing drops the payload and the kind but keeps the count, so the buffer can be filled
    // again at the same length.
    b.Clear();
    EXPECT_EQ(b.kind, Empty);
    EXPECT_EQ(b.count, 256);
    EXPECT_EQ(b.payload, nullptr);
    b.Clear(); // clearing an empty buffer does nothing
    EXPECT_EQ(b.count, 256);
}

TEST(SignalBuffer, ConversionsFollowTheKindTable)
{
    struct Case
    {
        const char* name;
        void (*make)(SignalBuffer&);
        float monoSample0, stereoLeft0, stereoRight0;
    };
    // Worked values: stereo 1 and 1 give mono 2, not 1. Left 0.1 in one lane block and right 0.2
    // in another give mono 0.3, while stereo keeps the sides apart. Spectral lane 3 feeds both
    // stereo sides, yet mono stays silent.
    const Case cases[] = {
        { "stereo sums unhalved", [](SignalBuffer& b) { fillStereo(b, 1.0f, 1.0f); }, 2.0f, 1.0f, 1.0f },
        { "mono duplicates", [](SignalBuffer& b) { b.AsMono()->samples[0] = 0.25f; }, 0.25f, 0.25f, 0.25f },
        { "spectral: mono silent, stereo lane 3",
          [](SignalBuffer& b) { b.AsSpectral(1.0)->lanes[3][0] = 0.5f; }, 0.0f, 0.5f, 0.5f },
        { "lanes sum both sides",
          [](SignalBuffer& b) {
              auto* l = b.AsLanes();
              l->blocks[0].left[0] = 0.1f;
              l->blocks[1].right[0] = 0.2f;
          },
          0.3f, 0.1f, 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two buffers get the same content because the first conversion replaces the source block,
        // so mono and stereo each need an original.
        SignalBuffer a(128), b(128);
        c.make(a);
        c.make(b);
        EXPECT_NEAR(a.AsMono()->samples[0], c.monoSample0, 1e-6);
        auto* s = b.AsStereo();
        EXPECT_NEAR(s->left[0], c.stereoLeft0, 1e-6);
        EXPECT_NEAR(s->right[0], c.stereoRight0, 1e-6);
    }
}

TEST(SignalBuffer, VectorLanesSumIntoMonoAndLeftCopiesRight)
{
    SignalBuffer b(128);
    b.kind = Vector; // only external producers make this kind
    // The block has to come from the pool, since the buffer hands its payload back there when it
    // converts or clears.
    b.payload = SignalPayloadPool::Allocate(sizeof(VectorBlock));
    auto* v = static_cast<VectorBlock*>(b.payload);
    v->count = 128;
    // Sample 5 collects four lanes of 0.1 and four of 0.2, which is 0.4 + 0.8 = 1.2. No other
    // sample is written, so no other is checked.
    for (int k = 0; k < 4; ++k)
    {
        v->groupA[5][k] = 0.1f;
        v->groupB[5][k] = 0.2f;
    }
    float sum[256];
    // The sum goes to the caller's array and the buffer keeps its vector block, so v is still
    // valid below.
    b.SumToMono(sum);
    EXPECT_NEAR(sum[5], 1.2f, 1e-6);
    b.FadeIn(); // vectors are left alone by the fade-in
    EXPECT_FLOAT_EQ(v->groupA[5][0], 0.1f);
    auto* s = b.AsStereo();
    EXPECT_NEAR(s->left[5], 1.2f, 1e-6);
    EXPECT_NEAR(s->right[5], 1.2f, 1e-6);
}

TEST(SignalBuffer, LaneBlocksUseTheirOwnCounts)
{
    SignalBuffer b(128);
    auto* l = b.AsLanes();
    for (auto& block : l->blocks)
        for (int i = 0; i < 128; ++i)
            block.left[i] = 1.0f;
    // With block 2 cut to 64 samples, indices 0 to 63 add four lanes and index 64 onwards adds
    // three.
    l->blocks[2].count = 64;
    auto* m = b.AsMono();
    EXPECT_FLOAT_EQ(m->samples[0], 4.0f);
    EXPECT_FLOAT_EQ(m->samples[63], 4.0f);
    EXPECT_FLOAT_EQ(m->samples[64], 3.0f);
}

TEST(SignalBuffer, SpectralKeepsItsHeaderAndZeroesLanes)
{
    SignalBuffer b(128);
    b.AsSpectral(2.0)->lanes[1][7] = 3.0f;
    // The header argument counts only when the buffer turns spectral. Here it already is, so 2.0
    // survives and 5.0 is ignored, while the lanes are zeroed again.
    auto* sp = b.AsSpectral(5.0);
    EXPECT_EQ(sp->header, 2.0);
    EXPECT_EQ(sp->lanes[1][7], 0.0f);
    sp->lanes[0][0] = 1.0f;
    b.ApplyGain(0.5f);
    b.FadeOut();
    EXPECT_EQ(sp->lanes[0][0], 1.0f);

    SignalBuffer copy(128);
    b.CopyTo(copy);
    ASSERT_EQ(copy.kind, Spectral);
    EXPECT_EQ(static_cast<SpectralBlock*>(copy.payload)->header, 2.0);
    EXPECT_EQ(static_cast<SpectralBlock*>(copy.payload)->lanes[0][0], 1.0f);
}

TEST(SignalBuffer, FadesFollowTheirCurves)
{
    SignalBuffer mono(128);
    auto* m = mono.AsMono();
    // All 256 samples are filled although the count is 128, so index 128 can show that the fade
    // stops there.
    std::fill(std::begin(m->samples), std::end(m->samples), 1.0f);
    mono.FadeOut();
    EXPECT_FLOAT_EQ(m->samples[0], 0.96f);
    // Sample i is scaled by 0.96 to the power i + 1: 0.96 at the first and about 0.0054 at sample
    // 127.
    EXPECT_NEAR(m->samples[127], std::pow(0.96, 128), 1e-7);
    EXPECT_FLOAT_EQ(m->samples[128], 1.0f); // beyond the count: untouched

    SignalBuffer stereo(128);
    fillStereo(stereo, 1.0f, 1.0f);
    stereo.FadeIn();
    auto* s = static_cast<StereoBlock*>(stereo.payload);
    EXPECT_FLOAT_EQ(s->left[0], 1e-4f);
    EXPECT_FLOAT_EQ(s->right[0], 1e-4f);
    EXPECT_LT(s->left[127], 1.0f);
    EXPECT_GT(s->left[127], 0.9f);
}

TEST(SignalBuffer, GainAndCopyCoverEveryAudioKind)
{
    SignalBuffer stereo(128);
    fillStereo(stereo, 0.5f, -0.5f);
    stereo.ApplyGain(2.0f);
    SignalBuffer dest(128);
    stereo.CopyTo(dest);
    ASSERT_EQ(dest.kind, Stereo);
    EXPECT_FLOAT_EQ(static_cast<StereoBlock*>(dest.payload)->left[10], 1.0f);
    EXPECT_FLOAT_EQ(static_cast<StereoBlock*>(dest.payload)->right[10], -1.0f);

    SignalBuffer lanes(128);
    lanes.AsLanes()->blocks[3].right[0] = 0.25f;
    lanes.ApplyGain(4.0f);
    SignalBuffer monoDest(128);
    // Copying lanes does not keep their kind: the destination receives the mono sum, here 0.25 * 4
    // = 1.
    lanes.CopyTo(monoDest);
    ASSERT_EQ(monoDest.kind, Mono);
    EXPECT_FLOAT_EQ(static_cast<MonoBlock*>(monoDest.payload)->samples[0], 1.0f);
}

TEST(SignalBuffer, PayloadsReturnToThePool)
{
    // The pool is shared by the whole process, so the test compares with a starting figure and not
    // with a fixed one.
    const int before = SignalPayloadPool::FreeBlocks();
    {
        SignalBuffer a(128), b(128);
        a.AsStereo();
        b.AsLanes();
        // Turning a from stereo to mono takes one block and returns one, so two stay out: one for
        // a, one for b. The destructors give both back at the end of the scope.
        a.AsMono();
        EXPECT_EQ(SignalPayloadPool::FreeBlocks(), before - 2);
    }
    EXPECT_EQ(SignalPayloadPool::FreeBlocks(), before);
}

namespace SignalPayloadPool
{
const void* OverflowBlock() noexcept;
}

// The pool's last-resort block is one block for the process: a buffer filled on one thread and
// released on another still recognises it.
TEST(SignalPayloadPool, TheOverflowBlockIsOneForEveryThread)
{
    const void* here = SignalPayloadPool::OverflowBlock();
    const void* there = nullptr;
    // The temporary thread is joined before the comparison, so its write to there is complete when
    // it is read.
    std::thread([&] { there = SignalPayloadPool::OverflowBlock(); }).join();
    EXPECT_EQ(here, there);
}
