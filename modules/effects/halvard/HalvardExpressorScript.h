#pragma once
// The Expressor's built-in script: per-note sustain, dynamics, drive and harmonic balance for
// the split harmonics, and gate, dynamics and drive for the residual. Every expressor module owns
// one; the table's entries reach it through the calling effect's context.
//
// Values and programs are set from the render or loading thread as atomics; the audio thread
// recomputes what derives from them at the start of a block (BeginBlock). The per-rate tables are
// built by Prepare and handed over as one record.

#include "modules/effects/halvard/ScriptedModuleTable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class HalvardExpressorScript
{
public:
    static constexpr int kNumParameters = 15, kNumPrograms = 16, kNotes = 128, kHarmonics = 8;
    static constexpr int kSustain = 0, kAttack = 1, kDynamics = 2, kEdge = 3, kPlucktone = 4, kFirstGain = 5,
                         kSubs = 13, kNoisegate = 14;
    static constexpr int kVoiceAttackMs = 10, kVoiceReleaseMs = 50, kEditorWidth = 60;

    HalvardExpressorScript();
    ~HalvardExpressorScript();

    // The entries that need no script (names, programs, the editor's width).
    static const ScriptedModuleTable& Table();
    // The entries that act on a script: the effect passes this one as their context.
    static const ScriptedContextTable& Entries();

    // The entries, on this script.
    void Construct();
    void Prepare(int id, int rate, int harmonics, int* attackMs, int* releaseMs, double* bandwidth);
    void ProcessEq(int note, int phase, double bands[8], double envelopes[8]);
    double ProcessSample(double residual, double residualEnvelope);
    static const char* GetParameterName(int index);
    double GetParameterValue(int index) const;
    void GetParameterText(int index, char prefix[32], int* number, char suffix[32]) const;
    void SetParameterValue(int index, double value);
    static const char* GetProgramName(int index);
    void SetCurrentProgram(int index);

    // The audio thread's start of a block: derived values again when anything changed.
    void BeginBlock();
    // The block's tables let go again.
    void EndBlock();

    // What the update step derives (audio side; read by tests after BeginBlock).
    struct Derived
    {
        double sustainExponent = 0.0, dynamicsExponent = 0.0, makeUp = 1.0;
        double harmonicWeight = 1.0, residualWeight = 1.0;
        double pluckCutoff = 12800.0, gateThreshold = 0.0, subGain = 0.0, outputScale = 0.5;
        double releaseStep = 0.0, edge = 0.0;
        double gains[kHarmonics] = {};
    };
    const Derived& GetDerived() const { return derived; }
    double Ramp(int note) const;
    double Reference(int note) const;
    double ReferenceScale(int note) const;

    // fp(x, e): the fast power the script uses; approximates x^e, and fp(x, 0) = 0.97100782.
    static double FastPower(double x, double e);

    struct Tables;
    struct State;

private:
    void Update();
    void ChangeValue(int index, double value);

    std::atomic<double> values[kNumParameters];
    std::atomic<double> outputScale { 0.5 };
    std::atomic<uint32_t> changes { 1 };
    std::atomic<bool> resetSplit { false };
    std::atomic<bool> prepared { false };
    uint32_t seenChanges = 0;
    int* attackTarget = nullptr;
    int* releaseTarget = nullptr;
    double* bandwidthTarget = nullptr;
    int harmonicCount = kHarmonics;

    Derived derived;
    struct TableSlot;
    std::unique_ptr<TableSlot> tables;
    const Tables* current = nullptr; // the audio thread's tables for this block
    bool reading = false; // the audio thread's: BeginBlock entered the tables' reading
    std::unique_ptr<State> state;
};
