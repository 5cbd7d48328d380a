#pragma once
// The program handling both sample pianos share: their program table (allocated per engine), the
// current program, the parameter setter and getter, display texts and the sample rate. Engine
// supplies FactoryProgram, DisplayText and Update (CRTP, so the block path stays free of virtual
// calls).

#include "modules/synths/engines/SampleEngineParts.h"

#include <memory>
#include <string>

namespace sample_engine
{
template <class Engine, int NumPrograms>
class SampleEngineBase
{
public:
    static constexpr int numPrograms = NumPrograms;
    static constexpr int numParameters = kNumParameters;
    static constexpr int numVoices = kNumVoices;

    void SetProgram(int index)
    {
        if (index < 0 || index >= numPrograms)
            return;
        currentProgram = index;
        Self().Update();
    }
    void SetParameter(int index, float value)
    {
        if (index < 0 || index >= numParameters)
            return;
        programs[currentProgram].values[index] = value;
        Self().Update();
    }
    float GetParameter(int index) const
    {
        return index >= 0 && index < numParameters ? programs[currentProgram].values[index] : 0.0f;
    }
    std::string GetParameterDisplay(int index) const
    {
        return Engine::DisplayText(index, programs[currentProgram].values);
    }

    Program* Programs() { return programs.get(); }
    int GetCurrentProgram() const { return currentProgram; }
    float* CurrentValues() { return programs[currentProgram].values; }
    float GetSampleRate() const { return Fs; }
    int GetActiveVoices() const { return activeVoices; }

protected:
    SampleEngineBase(const SampleTables& sampleTables, int endOffset)
        : programs(new Program[numPrograms]), tables(sampleTables), playable(TablesArePlayable(sampleTables, endOffset))
    {
        for (int i = 0; i < numPrograms; ++i)
            programs[i] = Engine::FactoryProgram(i);
    }
    // Takes a rate the 16.16 step can follow (at least 1000 Hz, finite); false, and nothing
    // changed, for any other.
    bool TakeSampleRate(double rate)
    {
        if (!UsableSampleRate(rate))
            return false;
        Fs = float(rate);
        iFs = 1.0f / Fs;
        return true;
    }

    std::unique_ptr<Program[]> programs;
    SampleTables tables;
    bool playable = false;
    float Fs = 44100.0f, iFs = 1.0f / 44100.0f;
    int currentProgram = 0;
    int activeVoices = 0;
    int polyphony = numVoices;

private:
    Engine& Self() { return static_cast<Engine&>(*this); }
};
}
