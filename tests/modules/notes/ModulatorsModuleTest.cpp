/*
 * Loads patch text into a module of four modulators, then checks the descriptors it leaves in the
 * host, the text it saves and what mouse drags do to it. Make builds a module on the fixture's one
 * host, Mod reads a descriptor from that host, and Saved turns the state back into text. Because
 * the descriptors belong to the host, they can be read after the module that filled them is gone,
 * and a later Make writes over them. Panel tests go through Frame, and must drive the module held
 * by the fixture. The last test compares the wobble table's spectrum with one computed by
 * PadSynthTable.
 */
#include "modules/notes/ModulatorsModule.h"

#include "NoteModuleRig.h"
#include "modules/notes/PadSynthTable.h"
#include "tracker/frontend/FFTWFFT.h"
#include "render/MouseState.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
using namespace note_tests;
using M = ModulatorsModule;

// The host's disconnection clears the descriptor, as the player's does.
struct CableHost : NoteHost
{
    // Parameters in the order in which the module cut them, so a test can check which cable went
    // first.
    std::vector<int> disconnected;
    void Disconnect(PluginHostID slot, int parameter, int kind) override
    {
        disconnected.push_back(parameter);
        GetRenderModulations(slot)[parameter] = ModulationDesc(kind);
    }
};

struct ModulatorsTest : ::testing::Test
{
    CableHost host;
    // Has to stay below host: members are built in order, so Make("") already finds a live host,
    // and the module is destroyed before it.
    std::unique_ptr<M> module = Make("");
    Sprite panel { 300, 400 };

    // The text lives only until this returns, so the constructor must take what it needs from it.
    // Publish comes after construction because the descriptors are filled there.
    std::unique_ptr<M> Make(const std::string& state)
    {
        const StateText text(state);
        auto m = std::make_unique<M>(host, text.Data());
        Publish(host);
        return m;
    }
    ModulationDesc& Mod(int m) { return host.Edit(m); }
    std::string Saved(M& m)
    {
        ByteBuffer b;
        EXPECT_TRUE(m.Save(b, nullptr));
        // The patch text as the writer lays it out, without its indentation.
        std::string out, line;
        // The added line break flushes a last line that has none of its own; without it that line
        // would be lost.
        for (char c : Text(b) + "\n")
            if (c == '\n')
            {
                // Trims spaces at both ends; a line with nothing else is dropped, so blank lines
                // do not count in comparisons.
                const size_t a = line.find_first_not_of(' '), z = line.find_last_not_of(' ');
                if (a != std::string::npos)
                    out += line.substr(a, z - a + 1) + "\n";
                line.clear();
            }
            else
                line += c;
        return out;
    }
    void Frame(MouseState mouse)
    {
        alignas(64) unsigned char pageStorage[64] = {};
        module->DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    }
    // Row 0's graph: x 12, width 198, y 56, height 64.
    static MouseState At(float x, float y, int pressed)
    {
        MouseState ms;
        // Positions are cut to whole pixels: 170.4 becomes 170, which is one reason why the drag
        // tests compare with a tolerance.
        ms.mx = int(x);
        ms.my = int(y);
        ms.pressed = ms.justPressed = pressed;
        return ms;
    }
    // A drag takes three frames in this order: press, move with the button held, release. The
    // position stays at the press point in all three; only dx and dy carry the movement, and the
    // release frame repeats them.
    void Drag(float x, float y, int dx, int dy)
    {
        Frame(At(x, y, 1));
        MouseState d = At(x, y, 1);
        d.justPressed = 0;
        d.dragging = 1;
        d.dx = dx;
        d.dy = dy;
        Frame(d);
        MouseState up = At(x, y, 0);
        up.dx = dx;
        up.dy = dy;
        up.dragRelease = 1;
        Frame(up);
    }
};

// Serves both as the expected text of a new module and as input, so it must match the writer
// exactly, with two decimals. Wobble differs from the other three by its y1 of 0.50.
const char* const kNewState =
    "m0 : Modulator\n{\nkind : Strike\ny0 : 0.50\ny1 : 0.00\ny2 : 0.50\n}\n"
    "m1 : Modulator\n{\nkind : Pressure\ny0 : 0.50\ny1 : 0.00\ny2 : 0.50\n}\n"
    "m2 : Modulator\n{\nkind : Brightness\ny0 : 0.50\ny1 : 0.00\ny2 : 0.50\n}\n"
    "m3 : Modulator\n{\nkind : Wobble\ny0 : 0.50\ny1 : 0.50\ny2 : 0.50\n}\n";

TEST_F(ModulatorsTest, NewModuleSavesItsFourModulatorsAndLinksTheirInputs)
{
    EXPECT_EQ(Saved(*module), kNewState);
    for (int m = 0; m < 4; ++m)
    {
        EXPECT_EQ(host.GetParameterFlags(0, m), 2);
        for (int k = 0; k < 4; ++k)
        {
            // The links are compared by address: a modulator's children are the host's own
            // descriptors for its sub-parameters, not copies.
            EXPECT_EQ(Mod(m).children[k], &Mod(M::SubParameter(m, k)));
            EXPECT_EQ(Mod(M::SubParameter(m, k)).kind, ModulationDesc::NONE);
            EXPECT_EQ(host.GetParameterFlags(0, M::SubParameter(m, k)), 6);
        }
    }
    EXPECT_EQ(Mod(3).wobbleTable, module->WobbleTable());
    // A saved state reads back to the same text.
    EXPECT_EQ(Saved(*Make(kNewState)), kNewState);
}

TEST_F(ModulatorsTest, SectionsFillModulatorsInOrderOfAppearance)
{
    // Position decides, not the section's name: m7 fills modulator 0, m0 fills 1, m1 fills 2 and
    // m2 fills 3. The Thing section takes no place, and m3 comes fifth, so its ADSR appears
    // nowhere.
    auto m = Make("m7 : Modulator\n{\nkind : Mux\ny0 : 0.3\ny1 : 0.7\n}\n"
                  "other : Thing\n{\nkind : Saw\n}\n"
                  "m0 : Modulator\n{\ny0 : 0.9\n}\n"
                  "m1 : Modulator\n{\nkind : {\nSaw\nSine\n}\n}\n"
                  "m2 : Modulator\n{\nkind : sine\ny0 : 0.25\n}\n"
                  "m3 : Modulator\n{\nkind : ADSR\n}\n");
    EXPECT_EQ(Mod(0).kind, ModulationDesc::MUX);
    EXPECT_FLOAT_EQ(Mod(0).scale, 0.3f);
    EXPECT_FLOAT_EQ(Mod(0).low, 0.7f);
    EXPECT_EQ(Mod(1).kind, ModulationDesc::PRESSURE); // no kind: unchanged
    EXPECT_EQ(Mod(2).kind, ModulationDesc::BRIGHTNESS); // two kinds: unchanged
    EXPECT_EQ(Mod(3).kind, ModulationDesc::ZERO); // case matters
    EXPECT_FLOAT_EQ(Mod(3).scale, 0.25f);
    // A fifth section is ignored.
    m = Make("a : Modulator\n{\nkind : Off\n}\nb : Modulator\n{\nkind : Off\n}\nc : Modulator\n{\nkind : Off\n}\n"
             "d : Modulator\n{\nkind : Off\n}\ne : Modulator\n{\nkind : Sine\n}\n");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Mod(i).kind, ModulationDesc::ZERO);

    // Modulator 0 starts as Strike, so ZERO here means that the name was read and replaced the
    // kind, unlike a missing kind, which leaves it alone.
    const struct { const char* name; int kind; } names[] = {
        { "Scalar", ModulationDesc::ZERO }, { "Sawtooth", ModulationDesc::SAW }, { "Saw", ModulationDesc::SAW },
        { "Staccato", ModulationDesc::STACCATO }, { "Invert", ModulationDesc::INVERT }, { "Square", ModulationDesc::SQUARE },
        { "Wobble", ModulationDesc::WOBBLE }, { "Sourced", ModulationDesc::ZERO }, { "WOBBLE", ModulationDesc::ZERO },
    };
    for (const auto& n : names)
    {
        Make(std::string("m : Modulator\n{\nkind : ") + n.name + "\n}\n");
        EXPECT_EQ(Mod(0).kind, n.kind) << n.name;
        EXPECT_EQ(Mod(0).children[1], &Mod(M::SubParameter(0, 1))) << n.name;
    }
    // Staccato writes y0 only, so the y1 given here is not saved. The 48 characters end just after
    // "m1 ", which proves that no further line stands before the closing brace. The fixture's
    // older module does the saving, from the host's descriptors.
    Make("m : Modulator\n{\nkind : Staccato\ny0 : 0.4\ny1 : 0.9\n}\n");
    EXPECT_EQ(Saved(*module).substr(0, 48), "m0 : Modulator\n{\nkind : Staccato\ny0 : 0.40\n}\nm1 ");
}

TEST_F(ModulatorsTest, CableEntriesConnectOnlyFromUsableEnds)
{
    Make("m : Modulator\n{\nkind : Strike\ny1 : Cable\n{\nhost : 12\nparameter : 3\n}\ny2 : 0.9\n}\n");
    ASSERT_EQ(host.connections.size(), 1u);
    EXPECT_EQ(host.connections[0].srcHost, 12);
    EXPECT_EQ(host.connections[0].srcParameter, 3);
    EXPECT_EQ(host.connections[0].dstParameter, M::SubParameter(0, 1));
    EXPECT_EQ(Mod(0).low, 0.0f); // the field is left as the kind's default
    const std::string saved = Saved(*module);
    EXPECT_NE(saved.find("y1 : Cable\n{\nhost : 12\nparameter : 3\n}\ny2 : 0.90\n"), std::string::npos) << saved;

    // One end is unusable in each text: a negative host, parameter 24, host 100, or no host at
    // all.
    for (const char* ends : { "host : -1\nparameter : 3\n", "host : 12\nparameter : 24\n", "host : 100\nparameter : 0\n",
                              "parameter : 2\n" })
    {
        // The host is shared by the rounds, so connections left from before would hide the result.
        host.connections.clear();
        Make(std::string("m : Modulator\n{\nkind : Mux\ny1 : Cable\n{\n") + ends + "}\n}\n");
        EXPECT_TRUE(host.connections.empty()) << ends;
        EXPECT_EQ(Mod(0).low, 0.0f) << ends;
    }
}

TEST_F(ModulatorsTest, UnusableNumbersReadZeroAndOthersLoadUnclamped)
{
    // 1e39 is beyond the range of a float and reads as 0, like nan, inf and a word; 1e30 still
    // fits and is kept, as are -4 and 7.
    Make("m : Modulator\n{\nkind : ADSR\ny0 : nan\ny1 : 1e39\ny2 : 1e30\ny3 : -4\nx1 : inf\nx2 : 7\nx3 : word\n}\n");
    EXPECT_EQ(Mod(0).scale, 0.0f);
    EXPECT_EQ(Mod(0).low, 0.0f);
    EXPECT_EQ(Mod(0).high, 1e30f);
    EXPECT_EQ(Mod(0).level3, -4.0f);
    EXPECT_EQ(Mod(0).time1, 0.0f);
    EXPECT_EQ(Mod(0).time2, 7.0f);
    EXPECT_EQ(Mod(0).time3, 0.0f);
    VoderirFrame::Voice v(1, 60, 100.0f, 60.0f, false, 0);
    // Even with two times of 0 and a level of 1e30, the envelope must give no infinity or nan at
    // any of these 51 positions.
    for (int t = 0; t < 50000; t += 997)
        EXPECT_TRUE(std::isfinite(Mod(0).ValueForVoice(&v, t, 44100.0f, 0.0f)));
}

TEST_F(ModulatorsTest, MuxHandleDragSavesAndLoadsBack)
{
    module->GetSelector(0).DoAction(6);
    ASSERT_EQ(Mod(0).kind, ModulationDesc::MUX);
    EXPECT_EQ(module->GetSelector(0).SelectedIndex(), 6);
    // B stands at 0.8 across and 0.5 high: (170.4, 88). Up to 0.2 of the height is 0.8.
    Drag(170.4f, 88.0f, 0, -19);
    // The handle ends at y 69, 13 pixels below the top of 64: 1 - 13/64 is about 0.797, which is
    // saved as 0.80.
    EXPECT_NEAR(Mod(0).low, 0.8f, 0.01f);
    EXPECT_EQ(module->GetDraggedHandle(), -1);
    const std::string saved = Saved(*module);
    EXPECT_NE(saved.find("kind : Mux\ny0 : 1.00\ny1 : 0.80\ny2 : 1.00\n}\n"), std::string::npos) << saved;
    // Loading the rounded text gives 0.8 itself, so the next check needs no tolerance.
    Make(saved);
    EXPECT_FLOAT_EQ(Mod(0).low, 0.8f);
}

TEST_F(ModulatorsTest, DraggingACabledHandleRemovesTheCable)
{
    module = Make("m : Modulator\n{\nkind : Strike\ny1 : Cable\n{\nhost : 12\nparameter : 3\n}\n}\n");
    ASSERT_EQ(Mod(M::SubParameter(0, 1)).kind, ModulationDesc::CABLE);
    // MIN of Strike: 0.35 across, value 0 at the bottom of the graph.
    Frame(At(12.0f + 0.35f * 198.0f, 56.0f + 63.0f, 1));
    // One pixel of movement is enough, and no release frame follows: the cable must be gone while
    // the handle is still held.
    MouseState d = At(12.0f + 0.35f * 198.0f, 56.0f + 63.0f, 1);
    d.justPressed = 0;
    d.dragging = 1;
    d.dy = -1;
    Frame(d);
    EXPECT_EQ(Mod(M::SubParameter(0, 1)).kind, ModulationDesc::NONE);
    ASSERT_FALSE(host.disconnected.empty());
    EXPECT_EQ(host.disconnected[0], M::SubParameter(0, 1));
    EXPECT_EQ(Saved(*module).find("Cable"), std::string::npos);
}

TEST_F(ModulatorsTest, AdsrTimeAtTheLeftEdgeIsTheShortest)
{
    module->GetSelector(1).DoAction(1);
    ASSERT_EQ(Mod(1).kind, ModulationDesc::ADSR);
    // Row 1's graph starts at y 144; "A" stands at x1 0.25 and y1 0.5.
    Drag(12.0f + 0.25f * 198.0f, 144.0f + 32.0f, -49, 0);
    // 0.25 of 198 is 49.5 pixels, so moving 49 to the left would give a time of almost 0; it is
    // held at 0.01.
    EXPECT_FLOAT_EQ(Mod(1).time1, 0.01f);
    EXPECT_NEAR(Mod(1).low, 0.5f, 0.02f);
    // A handle value at the bottom stays at 0.01 for the envelope, but 0 for its first point.
    Drag(12.0f + 0.0f * 198.0f + 1.0f, 144.0f + 0.0f * 64.0f, 0, 63);
    // 63 of 64 pixels down leaves about 0.016, within the tolerance of 0.02.
    EXPECT_NEAR(Mod(1).scale, 0.0f, 0.02f);
}

TEST_F(ModulatorsTest, WobbleTableHasThePadSynthSpectrum)
{
    const double* table = module->WobbleTable();
    const int n = PadSynthTable::size;
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::abs(table[i]));
    EXPECT_NEAR(peak, 0.7071, 1e-4);

    PadSynthTable reference;
    std::vector<double> scratch(static_cast<size_t>(n), 0.0);
    reference.Generate(172.265625, { { 1.0f, 0.001f, 1200.0f } }, 1.0, 1.0, scratch.data());
    const double* expected = reference.AmplitudeBins();

    // The plan takes a writable input, so the table is copied. FFTW_ESTIMATE leaves the arrays
    // untouched while planning, so the copy may be filled beforehand.
    std::vector<double> in(table, table + n);
    fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
    fftw_plan plan = nullptr;
    {
        // FFTW's planner is not thread-safe, so planning takes the shared mutex; executing a plan
        // needs no lock.
        std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    double expectedPeak = 0.0, measuredPeak = 0.0;
    for (int i = 0; i < n / 2; ++i)
    {
        expectedPeak = std::max(expectedPeak, expected[i]);
        measuredPeak = std::max(measuredPeak, std::hypot(out[i][0], out[i][1]));
    }
    // Both spectra are divided by their own peaks below, since their absolute scales differ; a
    // peak of 0 would make that meaningless.
    ASSERT_GT(expectedPeak, 0.0);
    double worst = 0.0;
    // The inverse transform keeps no imaginary part at 0 Hz: compare from bin 1.
    for (int i = 1; i < n / 2; ++i)
        worst = std::max(worst, std::abs(std::hypot(out[i][0], out[i][1]) / measuredPeak - expected[i] / expectedPeak));
    EXPECT_LT(worst, 1e-6);
    fftw_destroy_plan(plan);
    fftw_free(out);
}
}
