/*
 * Gives the framework tests a module whose handling by the host can be read from public fields.
 * Frames go through ProcessFrame and audio through ProcessAudio, each leaving a count. State
 * leaves through Save and returns through Load or LoadBinary, which count separately so that a
 * test can tell which path was taken. TestModuleProcessor builds the module and gives typed access
 * to it.
 */
#pragma once
// A small module for the framework tests: a gain on parameter 2 read from the processing table,
// a frame counter, a saved state of its own and counters for the calls the host makes.

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"

#include <cstring>

class TestModule : public VoderirModule
{
public:
    static constexpr int kGain = 2;

    TestModule(ModuleAPI& api, const LoadData& state) : VoderirModule(api, 1)
    {
        // Set before the restore so that a saved gain replaces it. The value 0.5 is unity, as
        // ProcessAudio doubles it.
        modulations[kGain].SetValue(0.5);
        RestoreState(state);
    }

    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override
    {
        ++framesSeen;
        if (input != nullptr)
        {
            // The input is const, so the mark goes on a copy. The returned pointer refers to this
            // one member, and the next frame overwrites it.
            own = *input;
            own.flags |= 2;
        }
        return input != nullptr ? &own : nullptr;
    }

    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        // Reads the processing table, not modulations, so a new gain is heard only once it has
        // reached that table.
        audio.ApplyGain(2.0f * float(processModulations[kGain].Value()));
        ++audioBlocks;
        return frame;
    }

    void PostProcess(const VoderirFrame*) override { ++postProcessed; }
    void SetSampleRate(bool, int rate, int blockSize) override
    {
        sampleRate = rate;
        this->blockSize = blockSize;
    }

    bool Save(ByteBuffer& writer, FileTree*) override
    {
        WriteParameter(writer, "gain", kGain);
        writer.AppendKeyInt("frames : ", framesSeen, true);
        return true;
    }

    bool Load(const LoadData& data) override
    {
        const TreeTextNode* gain = data.tree->FindChild("gain");
        // Leaves before anything is changed, so a state without a gain keeps the current values
        // and is not counted as a load.
        if (gain == nullptr)
            return false;
        ReadParameter(*gain, kGain, ModulationDesc(ModulationDesc::ZERO));
        framesSeen = data.tree->GetInt("frames", 0);
        ++loads;
        return true;
    }

    bool LoadBinary(const uint8_t* bytes, int size) override
    {
        if (size < 4)
            return false;
        float gain;
        // Copied bytewise because the buffer need not be aligned for a float. Bytes after the
        // fourth are ignored.
        std::memcpy(&gain, bytes, 4);
        modulations[kGain].SetValue(gain);
        ++binaryLoads;
        return true;
    }

    void DrawParameter(int i, Texture* tex, bool focused) override
    {
        drawn.push_back(i);
        VoderirModule::DrawParameter(i, tex, focused);
    }

    PanelAppearance Apperance() override
    {
        PanelAppearance a;
        a.width = 3.0f;
        a.switchStyle = switchStyle;
        return a;
    }

    // For tests that call the protected helpers.
    using VoderirModule::RestoreState;

    VoderirFrame own;
    int framesSeen = 0, audioBlocks = 0, postProcessed = 0, loads = 0, binaryLoads = 0;
    int sampleRate = 0, blockSize = 0;
    int switchStyle = 0;
    std::vector<int> drawn;
};

// The processor row of the test module: identifier and display name "Test Module".
class TestModuleProcessor : public ModuleHostProcessor
{
public:
    TestModuleProcessor(ModuleAPI& hostApi, int hostId, const LoadData& state)
        : ModuleHostProcessor(hostApi, "Test Module", hostId)
    {
        BuildModule<TestModule>(state);
    }

    // The cast holds because the constructor builds a TestModule and nothing else.
    TestModule& Module() { return *static_cast<TestModule*>(GetModule()); }
};
