/*
 * Drives the hop of the duophonic stage and owns its state and two frames. ProcessAudio passes the
 * front end's spectra to TrackHop, which loads them, times the attack, builds peak lists and
 * chains, chooses a note set and updates the voices in the working frame. Only after a completed
 * hop is the output frame built from that working frame and the s1 spectrum.
 */
#include "tracker/modules/FinalTracker3Module.h"

#include "modules/framework/ModuleAPI.h"
#include "render/Texture.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/modules/FrameCopy.h"

#include <algorithm>

FinalTracker3Module::FinalTracker3Module(ModuleAPI& moduleApi, DFTModule* frontEnd, const int* lowest,
                                         const int* highest)
    : VoderirModule(moduleApi, 0, PanelTexturesOnly {}), lowestNote(lowest), highestNote(highest), dft(frontEnd),
      state(std::make_unique<FinalTracker3State>())
{
    // The copy from the working frame then never grows the output frame's pair list.
    ReserveFramePairs(workingFrame);
    ReserveFramePairs(outputFrame);
    panelTexture = api.CreateTexture(1);
}

FinalTracker3Module::~FinalTracker3Module() = default;

void FinalTracker3Module::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (panelTexture != nullptr)
        panelTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 0.8f);
}

void FinalTracker3Module::DrawFrame(const Sprite&, MouseState&, const KeyRecords&, RenderComponent&)
{
    hopFlag.WaitWhileSet();
}

void FinalTracker3Module::SetSampleRate(bool, int rate, int)
{
    sampleRate = double(rate);
}

const VoderirFrame* FinalTracker3Module::ProcessAudio(SignalBuffer&, const VoderirFrame*)
{
    // When TrackHop returns false, the caller gets the output frame as the last completed hop left
    // it.
    if (dft != nullptr && TrackHop(dft->Spectra(), *state, workingFrame))
        BuildOutputFrame(workingFrame, outputFrame, state->s1);
    return &outputFrame;
}

bool FinalTracker3Module::TrackHop(const DFTSpectra& spectra, FinalTracker3State& st, VoderirFrame& working)
{
    if (spectra.longSpectrum == nullptr || spectra.mediumSpectrum == nullptr || spectra.shortSpectrum == nullptr
        || dft == nullptr || !(sampleRate > 0.0))
        return false;
    const HopFlag::Scope running(hopFlag);

    // The owner keeps its range inside the note table; a range outside it is cut to it.
    const int lowest = std::clamp(lowestNote != nullptr ? *lowestNote : 0, 0, FinalTracker3State::kNotes - 1);
    // A null upper note becomes -1, which leaves the note range empty.
    const int highest = std::clamp(highestNote != nullptr ? *highestNote : -1, -1, FinalTracker3State::kNotes - 1);

    working.durationInMs = float(double(kHop) / sampleRate * 1000.0);
    working.lowestPitch = lowest;
    working.highestPitch = lowest + kFrameSpan;
    working.flags = kFrameFlags;

    st.s0.Load(spectra.longSpectrum);
    st.s1.Load(spectra.mediumSpectrum);
    st.s2.Load(spectra.shortSpectrum);
    // Needs the new s2, whose energy it compares with the hop before, and must precede
    // ChooseNoteSet, which reads the attack clock and the fading flag.
    ClockAttack(st);
    st.r2.Build(st.s2);
    st.r1.Build(st.s1);
    BuildPeakLists(st);
    TrackChains(st, lowest, highest);
    // The note set is chosen first, from the chain table and strongest notes that TrackChains has
    // just filled.
    UpdateVoices(ChooseNoteSet(st), st, working);
    return true;
}
