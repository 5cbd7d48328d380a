#pragma once
// What the test instrument "Tone Recorder" tells the test that hosts it, read through the
// function it exports (the host only sees the instance through its VST3 interface).

#include <cstdint>

struct ToneRecorderReport
{
    static constexpr int kMaxBlocks = 4096;
    static constexpr int kMaxMessages = 8192;

    struct Message
    {
        int32_t block;    // the block it arrived in, from 0
        int32_t position; // its sample position in the block
        int32_t size;     // its length in bytes; system-exclusive messages keep only their length
        uint8_t bytes[3];
    };

    uintptr_t prepareThread = 0; // the thread of the last prepareToPlay
    double preparedRate = 0.0;
    int32_t preparedBlockSize = 0;
    int32_t prepareCount = 0;
    int32_t blocks = 0;
    int32_t programAtBlock[kMaxBlocks] = {};  // the program in force when the block began
    int32_t programChangesDuringBlocks = 0;   // program changes that came while a block ran
    int32_t messages = 0;
    Message message[kMaxMessages] = {};
};

// The report of the newest instance (each instance starts a fresh one).
extern "C" const ToneRecorderReport* ToneRecorderLatestReport();
using ToneRecorderReportFunction = const ToneRecorderReport* (*)();

// The tone the instrument plays for a held note: this amplitude, phase 0 at its note-on.
constexpr double kToneRecorderAmplitude = 0.25;
