/*
 * Sets up two sample-based pianos on one shared base, which receives their names, units and sample
 * tables. The public constructors delegate to the ones that take tables, passing the built-in set,
 * and saved state is restored once the base is built. GroupParameters then supplies the order in
 * which the parameters are shown for a given number of columns.
 */
#include "modules/synths/PianoSynths.h"

#include "modules/synths/PianoSampleTables.h"

namespace
{
// Position is the parameter index: names, units and the layout lists below must keep the same
// order, so entry 8 is "Polyphony" with the unit "voices".
const char* const kPianoNames[12] = { "Envelope Decay", "Envelope Release", "Hardness Offset", "Velocity to Hardness",
                                      "Muffling Filter", "Velocity to Muffling", "Velocity Sensitivity", "Stereo Width",
                                      "Polyphony", "Fine Tuning", "Random Detuning", "Stretch Tuning" };
const char* const kPianoUnits[12] = { "%", "%", "%", "%", "%", "%", "%", "%", "voices", "cents", "cents", "cents" };
const char* const kEPianoNames[12] = { "Envelope Decay", "Envelope Release", "Hardness", "Treble Boost",
                                       "Modulation", "LFO Rate", "Velocity Sense", "Stereo Width",
                                       "Polyphony", "Fine Tuning", "Random Detuning", "Overdrive" };
const char* const kEPianoUnits[12] = { "%", "%", "%", "%", "%", "Hz", "%", "%", "voices", "cents", "cents", "%" };

// -1 starts a new row, -2 a new column; in the two-column forms "Polyphony" is not shown.
const std::vector<int> kPianoThreeColumns = { 0, 1, -1, 2, 3, -2, 4, 5, -1, 6, 7, -2, 8, -1, 9, 10, 11 };
// Reads as rows 0 1, 2 3, 4 5 in the first column and 6, 7, 9 10 11 in the second.
const std::vector<int> kPianoTwoColumns = { 0, 1, -1, 2, 3, -1, 4, 5, -2, 6, -1, 7, -1, 9, 10, 11 };
const std::vector<int> kEPianoTwoColumns = { 0, 1, -1, 2, 3, -1, 4, -1, 5, -2, 6, -1, 7, -1, 9, 10, -1, 11 };
// Two -2 marks make three columns; index 8 stands alone in the last row.
const std::vector<int> kEPianoOtherColumns = { 0, 1, -1, 6, 7, -2, 2, 3, -1, 4, 5, -2, 9, 10, -1, 11, -1, 8 };
}

// Asking for the built-in tables decodes them on first use, so the first piano made bears that
// cost.
PianoSynth::PianoSynth(const LoadData& data) : PianoSynth(data, BuiltInPianoTables()) {}

PianoSynth::PianoSynth(const LoadData& data, const sample_engine::SampleTables& tables)
    : SamplePianoSynth("MDA Piano", "Piano", tables, kPianoNames, kPianoUnits)
{
    Restore(data);
}

// Appends to layout without clearing it; counts other than 2 and 3 are left to the base class.
void PianoSynth::GroupParameters(int columns, std::vector<int>& layout)
{
    if (columns == 3)
        layout.insert(layout.end(), kPianoThreeColumns.begin(), kPianoThreeColumns.end());
    else if (columns == 2)
        layout.insert(layout.end(), kPianoTwoColumns.begin(), kPianoTwoColumns.end());
    else
        SamplePianoSynth::GroupParameters(columns, layout);
}

EPianoSynth::EPianoSynth(const LoadData& data) : EPianoSynth(data, BuiltInEPianoTables()) {}

EPianoSynth::EPianoSynth(const LoadData& data, const sample_engine::SampleTables& tables)
    : SamplePianoSynth("MDA E-Piano", "E-Piano/Rhodes", tables, kEPianoNames, kEPianoUnits)
{
    Restore(data);
}

// Unlike PianoSynth, this has no fallback to the base: any count but 2, even 1, gets the
// three-column list.
void EPianoSynth::GroupParameters(int columns, std::vector<int>& layout)
{
    const std::vector<int>& list = columns == 2 ? kEPianoTwoColumns : kEPianoOtherColumns;
    layout.insert(layout.end(), list.begin(), list.end());
}
