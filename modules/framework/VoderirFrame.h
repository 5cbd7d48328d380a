#pragma once
// The note frame that travels from module to module once per block: up to 16 sounding voices
// with their short histories and harmonics, and the block's context. The record layouts are handed
// to external module libraries, so field order and widths are fixed.
//
// Nothing here allocates except the controller list; voices live in fixed arrays.

#include "engine/ControllerPairs.h"
#include "modules/framework/NextVoiceId.h"

#include <algorithm>
#include <cstdint>

struct PlayHeadInfo;

// One measured harmonic of a voice.
struct Harmonic
{
    double frequency = 0.0;  // Hz
    float smoothedAmplitude = 0.0f;
    float amplitude = 0.0f;
};

// The output stage's tone record, filled by the modules of rack slots 13 to 18.
struct ToneSettings
{
    static constexpr int numHarmonicGains = 13;

    float reserved0[10] = {};
    float pitchRatio = 1.0f;
    float reserved1[3] = {};
    float harmonicGains[numHarmonicGains] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    const void* source = nullptr;  // the roam module's voice state
    float roamA = 10.0f;
    float roamB = 0.1f;
    float roamC = 100.0f;
};

struct VoderirFrame
{
    static constexpr int maxVoices = 16;
    static constexpr int numHarmonics = 11;

    // The last 20 values of one quantity; the index points at the newest.
    struct History
    {
        static constexpr int size = 20;

        float values[size] = {};
        int32_t index = 0;

        // The slot of the newest value; an index from a foreign record outside 0..19 still
        // stays inside the ring. Indices inside it skip the two divisions.
        int Slot (int i) const
        {
            return static_cast<unsigned> (i) < static_cast<unsigned> (size) ? i : ((i % size) + size) % size;
        }

        void Push (float v)
        {
            const int next = Slot (index) + 1;  // Slot (index + 1), without overflowing at the top
            index = next == size ? 0 : next;
            values[index] = v;
        }
        // As many pushes of v, written in at most two runs.
        void PushRepeated (float v, int times)
        {
            if (times <= 0)
                return;
            const int start = Slot (index);
            const int first = start + 1, end = first + std::min (times, size);
            std::fill (values + std::min (first, int (size)), values + std::min (end, int (size)), v);
            if (end > size)
                std::fill (values, values + (end - size), v);
            index = int32_t ((start + int64_t (times)) % size);
        }
        float Newest() const { return values[Slot (index)]; }
        // The value k pushes before the newest (0 gives the newest).
        float Ago (int k) const
        {
            const int slot = Slot (index) - Slot (k);  // Slot (index - k), without overflowing
            return values[slot < 0 ? slot + size : slot];
        }
        void SetNewest (float v) { values[Slot (index)] = v; }
    };

    struct Voice
    {
        int32_t age = 0;     // frames since the start; 1 in the first frame that sounds
        int32_t id = 0;      // from NextVoiceId; + 10000 when re-triggered
        int32_t note = 0;    // the rounded pitch at the start
        int32_t tag = 0;     // chosen by the creator, carried to the voices that follow
        uint8_t staccato = 0;
        float strike = 0.0f; // velocity scale
        History pitchHistory;
        History levelHistory;
        History brightnessHistory;
        History fourthHistory;  // written only with zeros
        Harmonic harmonics[numHarmonics];

        Voice() = default;
        Voice (int id, int note, float strike, float pitch, bool staccato, int tag);

        int Age() const { return age; }
        float Pitch() const { return pitchHistory.Newest(); }
        float Level() const { return levelHistory.Newest(); }
        float Brightness() const { return brightnessHistory.Newest(); }

        void Update (float pitch, float level, float brightness, float msPerFrame);
        void UpdateWithHarmonics (float pitch, float level, float msPerFrame, const Harmonic* measured, float decay);
        void UpdateFromSpectrum (float pitch, const float* spectrum, int numBins, float binsPerHz, float gain,
                                 float msPerFrame, float decay);
        void Retrigger (float pitch, float level, float msPerFrame, const Harmonic* newHarmonics);

        // Measures the harmonics of the newest pitch; with a second spectrum, the larger of the two
        // per harmonic. Bins past numBins measure 0. spectrum2 and out may be null.
        float MeasureHarmonics (const float* spectrum, const float* spectrum2, int numBins, double binsPerHz,
                                double gain, Harmonic* out) const;
        float ComputeBrightness() const;
        void SetHarmonics (const Harmonic* source);

        void SetPitch (float pitch) { pitchHistory.SetNewest (pitch); }
        void SetLevel (float level) { levelHistory.SetNewest (level); }
        void SetBrightness (float brightness) { brightnessHistory.SetNewest (brightness); }

        float AgeInMs (float msPerFrame) const { return static_cast<float> (age) * msPerFrame; }
        bool IsOlderThanMs (int ms, float msPerFrame) const { return AgeInMs (msPerFrame) > static_cast<float> (ms); }
        bool HasHarmonicNear (double frequency, double tolerance) const;
    };

    // The live voices, packed and in insertion order.
    struct VoiceVector
    {
        int32_t numVoices = 0;
        Voice voices[maxVoices];

        // numVoices limited to 0..16: frames from external modules may carry any count.
        int LiveCount() const { return numVoices < 0 ? 0 : (numVoices > maxVoices ? maxVoices : numVoices); }

        // Appends a copy; null (and nothing added) when the list is full.
        Voice* AddVoice (const Voice& voice);
        // Removes the voice at index; the later voices move down one place.
        void RemoveVoiceAt (int index);
        bool RemoveVoice (int id);
        void Clear() { numVoices = 0; }

        Voice* FindVoice (int id);
        const Voice* FindVoice (int id) const;
        void IncrementAges();
        Voice* FindNearestVoice (float pitch);
        Voice* FindHighestVoice();
        Voice* FindYoungestVoice();
        Voice* FindOldestVoice();
        bool HasPitchInRange (float low, float high) const;
        bool HasNote (int note) const;
    };

    // One sounding note's renderer inside an effect that splits voices into harmonics. The slot
    // order is fixed: external module libraries implement it.
    struct VoiceRenderer
    {
        virtual ~VoiceRenderer() = default;
        // The note was struck again.
        virtual void Restart() = 0;
        virtual double ReservedQuery2() const { return 0.0; }
        virtual void Tune (const Voice& voice, const ToneSettings& tone) = 0;
        virtual bool ReservedQuery4() const { return false; }
        // One sample: phase 1 on a restruck voice's first sample, else 2.
        virtual void Render (const Voice& voice, int phase, double input, double residualIn,
                             double& tonalOut, double& residualOut) = 0;
        virtual bool ReservedQuery6() { return false; }
        virtual bool ReservedQuery7() { return false; }
        virtual bool ReservedQuery8() { return false; }
        virtual void ReservedHook9() {}
        virtual void Release() = 0;
        virtual bool IsDead() const = 0;
        // The rendered-sample count at release; 0 while not released.
        virtual int ReleaseMark() const = 0;

        Voice voice;
        bool updated = false;
    };

    int32_t lowestPitch = 40;
    int32_t highestPitch = 88;
    VoiceVector voices;
    int32_t flags = 0;
    int32_t programChange = -1;
    ControllerPairs controllers;  // (controller number, value) in arrival order

    // The context block: copied whole with every frame copy.
    uint8_t contextByte0 = 20;
    uint8_t contextByte1 = 127;
    float durationInMs = 0.0f;
    const PlayHeadInfo* playHead = nullptr;
    int32_t contextInt = 0;
    float contextScale = 1.0f;
    double contextValueA = 50.0;
    double contextValueB = 1000.0;
    uint8_t contextReserve[160] = {};
    ToneSettings toneSettings;
    uint64_t tailWord = 0;

    int GetNumLiveVoices() const { return voices.numVoices; }
    Voice& GetLiveVoiceAtIndex (int i) { return voices.voices[i]; }
    const Voice& GetLiveVoiceAtIndex (int i) const { return voices.voices[i]; }

    // Copies the range, the two context bytes, the play head and the controllers (not the
    // duration). The flag has no effect.
    void CopyInfo (const VoderirFrame& other, bool unused = false);
    // Makes this state frame follow input: ended voices move to deletedVoices (may be null), new
    // notes are adopted, the others take the input's newest values.
    void Update (const VoderirFrame& input, VoiceVector* deletedVoices);
};

// 200 x sqrt of the sum of the voice's smoothed harmonic amplitudes.
float LevelOfHarmonics (const VoderirFrame::Voice& voice);
