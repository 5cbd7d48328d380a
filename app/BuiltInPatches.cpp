// The patches built in code: the live-track rack, the introduction, the host's small patch, the
// amp and sampler patches, the remote set-up and the modules every instance starts with.
#include "app/PatchSerial.h"
#include "app/SlotLayout.h"
#include "app/StrandelInterface.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModulationDesc.h"

namespace
{
// Creates each (slot, type) in order; a module that cannot be made leaves its slot empty.
void CreateAll(StrandelInterface& itf, std::initializer_list<std::pair<int, const char*>> modules)
{
    const LoadData none;
    for (const auto& [slot, type] : modules)
    {
        std::string error;
        itf.CreateModule(error, slot, type, none, false);
    }
}

// The introduction's output gain: the Gain module's knob (parameter 1, -40 to +10 dB) at -3 dB.
// The Gain lowers the voices' pressure in the note frame too, which the synth's level follows
// squared: a strum comes out about 5 dB lower in all.
constexpr int kIntroductionGainSlot = 12, kGainParameter = 1;
constexpr double kIntroductionGainKnob = (40.0 - 3.0) / 50.0;

void SetOneRow(CurrentPatch& patch)
{
    patch.marker = 1;
    patch.rackRows = 1;
}
} // namespace

void StrandelInterface::CreateTracker(const LoadData& loadData)
{
    const char* type = "Strandel 3";
    switch (instrumentType)
    {
        case 0: return;
        case 17: type = "Strandel HEX"; break;
        case 30: type = "Corvane"; break;
        case 100: type = "Tessaly"; break;
        default: break;
    }
    std::string error;
    CreateModule(error, 1, type, loadData, false);
}

void StrandelInterface::BuildLiveTrackPatch(const std::string& name)
{
    BuildDefaultPatch(name);
    currentPatch.rackRows = 3;
    auto* player = GetEngine().GetPlayer(0);
    if (! name.empty() || player == nullptr)
        return;
    // The default rack's modules, built again here with the live tracks among them.
    CreateAll(*this, { { 34, "Patch Settings" } });
    CreateTracker(LoadData());
    CreateAll(*this, { { 5, "Chain" }, { 12, "Chain" }, { 19, "Chain" }, { 27, "Chain" }, { 41, "LiveTrack" },
                       { 42, "LiveTrack" }, { 43, "LiveTrack" }, { 33, "Keyboard" }, { 14, "Dynamics" },
                       { 15, "Sustain" }, { 26, "Mixer" }, { 31, "Reverb" } });
    SetSlotLayout(*player, { 1 },
                  { { 5, 6 }, { 12, 13, 14, 15 }, { 19, 20 }, { 26, 27, -1, -1, -1, 31 }, { -1, 41, 42, 43 } });
}

void StrandelInterface::BuildIntroductionPatch()
{
    Log("Loading Strandel INTRODUCTION patch");
    auto* player = ResetRack("INTRODUCTION");
    if (player == nullptr)
        return;
    SetOneRow(currentPatch);
    CreateAll(*this, { { 33, "Keyboard" }, { 34, "Patch Settings" } });
    CreateTracker(LoadData());
    if (productName == "Sondrik")
        CreateAll(*this, { { 5, "Chain" }, { 1, "All Notes" } });
    else if (productName == "Velmpler")
        CreateAll(*this, { { 5, "Chain" }, { 7, "Lua" }, { 8, "Velmpler" } });
    else if (productName == "Brindle")
    {
        BuildLiveTrackPatch({});
        return;
    }
    else
    {
        // Six strings strummed hard sum to 1.0 and more out of the Test Synth; the Gain at the end
        // of the chain keeps such a strum below -1 dBFS.
        CreateAll(*this, { { 5, "Chain" }, { 7, "Transpose" }, { 8, "Sustain" }, { 10, "Test Synth" },
                           { 11, "Poly Tuner" }, { kIntroductionGainSlot, "Gain" } });
        if (auto* row = player->GetRenderModulations(kIntroductionGainSlot))
            row[kGainParameter].SetValue(kIntroductionGainKnob);
        SetSlotLayout(*player, { 1 }, { { 5, 7, 8, -1, 10, 11, kIntroductionGainSlot } });
        return;
    }
    SetSlotLayout(*player, { 1 }, { { 5, -1, 7, 8, -1, 10, 11 } });
}

void StrandelInterface::BuildMiniPatch()
{
    Log("Loading MIDI MINI patch");
    const char* name = instrumentType == 17 ? "STRANDEL HEX MINI" : instrumentType == 30 ? "CORVANE MINI" : "STRANDEL MINI";
    auto* player = ResetRack(name);
    if (player == nullptr)
        return;
    SetOneRow(currentPatch);
    CreateTracker(LoadData());
    CreateAll(*this, { { 33, "Keyboard" }, { 34, "Patch Settings" }, { 5, "Chain" }, { 6, "Dynamics" },
                       { 11, "MIDI Output" } });
    SetSlotLayout(*player, { 1 }, { { 5, 6, -1, -1, -1, -1, 11 } });
}

void StrandelInterface::BuildAmpPatch()
{
    Log("Loading Halvard AMP patch");
    auto* player = ResetRack("HALVARD AMP");
    if (player == nullptr)
        return;
    CreateAll(*this, { { 1, "Strandel 3" }, { 3, "Halvard AMP" }, { 33, "Keyboard" }, { 34, "Patch Settings" },
                       { 5, "Chain" }, { 12, "Chain" }, { 19, "Chain" }, { 27, "Chain" }, { 14, "Bow MOD" },
                       { 26, "Mixer" }, { 31, "Reverb" } });
    if (auto* row = player->GetRenderModulations(26))
        row[0].SetValue(0.7);
    SetSlotLayout(*player, { 1 }, { { 5 }, { 12, -1, 14 }, { 19 }, { 26, 27, -1, -1, -1, 31 } });
}

void StrandelInterface::BuildSamplerPatch()
{
    Log("Loading Velmpler patch");
    auto* player = ResetRack("VELMPLER");
    if (player == nullptr)
        return;
    SetOneRow(currentPatch);
    CreateTracker(LoadData());
    CreateAll(*this, { { 5, "Chain" }, { 33, "Keyboard" }, { 34, "Patch Settings" }, { 7, "Transpose" },
                       { 8, "Sustain" }, { 10, "Velmpler Synth" } });
    SetSlotLayout(*player, { 1 }, { { 5, -1, 7, 8, -1, 10 } });
}

void StrandelInterface::LoadRemotePatch()
{
    Log("Loading Remote Patch");
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return;
    CreateAll(*this, { { 5, "Remote" } });
    currentPatch.currentPatchPath = "REMOTE";
    currentPatch.patchSerial = NextPatchSerial();
    SetOneRow(currentPatch);
    SetSlotLayout(*player, {}, { { 5 } });
}

void StrandelInterface::LoadBasePatchModules()
{
    Log("Loading Patch Settings and MIDI Control");
    CreateAll(*this, { { 32, "MIDI Control" }, { 34, "Patch Settings" } });
}
