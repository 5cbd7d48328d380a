#pragma once
// The two built-in piano instruments: "MDA Piano" on the acoustic piano engine and "MDA E-Piano"
// on the electric piano engine, each a rack processor of its own built from the slot's state.

#include "modules/synths/SamplePianoSynth.h"
#include "modules/synths/engines/mdaEPiano.h"
#include "modules/synths/engines/mdaPiano.h"

class PianoSynth : public SamplePianoSynth<mdaPiano>
{
public:
    explicit PianoSynth(const LoadData& data);
    // Tables given by the caller (tests), instead of the built-in ones.
    PianoSynth(const LoadData& data, const sample_engine::SampleTables& tables);

    void GroupParameters(int columns, std::vector<int>& layout) override;
};

class EPianoSynth : public SamplePianoSynth<mdaEPiano>
{
public:
    explicit EPianoSynth(const LoadData& data);
    EPianoSynth(const LoadData& data, const sample_engine::SampleTables& tables);

    void GroupParameters(int columns, std::vector<int>& layout) override;
};
