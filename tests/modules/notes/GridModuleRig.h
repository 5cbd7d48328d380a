#pragma once
// What the step-grid module tests share: a host with a scripted play head, and a fixture that
// plays a module through sixteenths of the transport.

#include "NoteModuleRig.h"

#include "modules/notes/AbstractGridModule.h"
#include "support/GridStateText.h"

#include <string>
#include <vector>

namespace grid_tests
{
using namespace note_tests;

struct GridHost : NoteHost
{
    PlayHeadInfo playHead;
    PlayHeadInfo GetPlayHead() override { return playHead; }

    void At(double beats, bool playing = true)
    {
        playHead.beats = beats;
        playHead.playing = playing ? 1 : 0;
    }
};

using Cell = grid_state::Cell;

template <int Rows>
std::string GridText(const std::vector<Cell>& cells)
{
    return grid_state::Text(Rows, cells);
}

template <typename Module>
struct GridFixture : ::testing::Test
{
    GridHost host;
    std::unique_ptr<Module> module = Make("");
    FrameSource source;

    std::unique_ptr<Module> Make(const std::string& state)
    {
        const StateText text(state);
        auto m = std::make_unique<Module>(host, text.Data());
        Publish(host);
        return m;
    }
    void Use(const std::string& state, bool on = true)
    {
        module = Make(state);
        host.Set(Module::kSwitch, on ? 1.0 : 0.0);
    }

    // One frame at the position (quarter notes), then the post-process step as the processor
    // runs it; the frame's result.
    const VoderirFrame* Frame(double beats, bool playing = true)
    {
        host.At(beats, playing);
        const VoderirFrame* out = module->ProcessFrame(&source.frame);
        module->PostProcess(out);
        source.Age();
        return out;
    }
    // One frame in sixteenth k (a little after its start).
    const VoderirFrame* Sixteenth(int k, bool playing = true) { return Frame((k + 0.1) / 4.0, playing); }
};
}
