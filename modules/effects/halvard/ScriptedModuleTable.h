#pragma once
// The entry table of a scripted effect: 19 plain functions in a fixed order (a compiled scripted
// module exports them under these names). Every entry may be absent; the effect host skips or
// replaces an absent one. Entries it never calls keep their slots as untyped addresses.

#include <cstdint>

struct ScriptedModuleTable
{
    static constexpr int kCount = 19;

    using Unused = void (*)();

    void (*Construct)() = nullptr;                                                                     // 0
    void (*Prepare)(int id, int sampleRate, int harmonics, int* attackMs, int* releaseMs, double* bandwidth) = nullptr; // 1
    Unused GenerateWaveform = nullptr;                                                                 // 2
    Unused PrepareResynth = nullptr;                                                                   // 3
    void (*ProcessVoice)(int voiceCount, const uint8_t notes[], const float agesMs[], const float frequenciesHz[],
                         const float* harmonicLevels[]) = nullptr;                                     // 4
    Unused ProcessTransient = nullptr;                                                                 // 5
    Unused ProcessFrame = nullptr;                                                                     // 6
    void (*ProcessEq)(int note, int phase, double bands[8], double envelopes[8]) = nullptr;            // 7
    double (*ProcessSample)(double residual, double residualEnvelope) = nullptr;                      // 8
    const char* (*GetParameterName)(int index) = nullptr;                                              // 9
    double (*GetParameterValue)(int index) = nullptr;                                                  // 10
    void (*GetParameterText)(int index, char prefix[32], int* number, char suffix[32]) = nullptr;      // 11
    void (*SetParameterValue)(int index, double value) = nullptr;                                      // 12
    int (*GetNumPrograms)() = nullptr;                                                                 // 13
    const char* (*GetProgramName)(int index) = nullptr;                                                // 14
    void (*SetCurrentProgram)(int index) = nullptr;                                                    // 15
    int (*GetEditorWidth)() = nullptr;                                                                 // 16
    Unused CreateEditor = nullptr;                                                                     // 17
    Unused Paint = nullptr;                                                                            // 18
};

static_assert(sizeof(ScriptedModuleTable) == ScriptedModuleTable::kCount * sizeof(void*));

// The entries the effect host calls, each taking the calling effect's context first: a script
// built into the program gets its own object that way, with nothing kept per thread.
struct ScriptedContextTable
{
    void (*Construct)(void* context) = nullptr;
    void (*Prepare)(void* context, int id, int sampleRate, int harmonics, int* attackMs, int* releaseMs,
                    double* bandwidth) = nullptr;
    void (*ProcessVoice)(void* context, int voiceCount, const uint8_t notes[], const float agesMs[],
                         const float frequenciesHz[], const float* harmonicLevels[]) = nullptr;
    void (*ProcessEq)(void* context, int note, int phase, double bands[8], double envelopes[8]) = nullptr;
    double (*ProcessSample)(void* context, double residual, double residualEnvelope) = nullptr;
    const char* (*GetParameterName)(void* context, int index) = nullptr;
    double (*GetParameterValue)(void* context, int index) = nullptr;
    void (*GetParameterText)(void* context, int index, char prefix[32], int* number, char suffix[32]) = nullptr;
    void (*SetParameterValue)(void* context, int index, double value) = nullptr;
    void (*SetCurrentProgram)(void* context, int index) = nullptr;
};
