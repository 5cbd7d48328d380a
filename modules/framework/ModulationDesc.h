#pragma once
// One module parameter and its modulation. Descriptors live in the player's three 100 x 100
// tables (edit, committed, processing) and are copied between them as plain bytes, so the record
// stays trivially copyable; external module libraries read it by offset, so the field order is fixed.

#include "modules/framework/VoderirFrame.h"

#include <cstdint>

struct ModulationDesc
{
public:
    // Kinds. The numbers are stored in patches' module states and read by external libraries.
    enum Kind : int32_t
    {
        ZERO = 0,          // plain value
        STRIKE = 1,
        PRESSURE = 2,
        BRIGHTNESS = 3,
        HALF = 4,
        STACCATO = 10,
        ADSR = 20,
        WOBBLE = 21,
        MUX = 22,
        EXPONENTIAL = 25,
        EXPONENTIAL_TIMED = 26,
        LOW_VALUE = 27,
        SINE = 28,
        SAW = 29,
        SQUARE = 30,
        INVERT = 31,
        VOICE_TABLE_FIRST = 100,
        VOICE_TABLE_SECOND = 101,
        CONTROLLER = 110,
        CABLE = 111,
        NONE = 255,
    };

    static constexpr int numChildren = 4;
    static constexpr int wobbleTableLength = 262144;

    int32_t kind = ZERO;
    ModulationDesc* cableSource = nullptr;  // CABLE: the source descriptor in the same table
    int32_t sourceHost = 0;                 // CABLE: rack slot of the source
    int32_t sourceParameter = 0;            // CABLE: parameter index of the source
    float scale = 1.0f;                     // input 0
    float time1 = 0.25f;
    float low = 0.5f;                       // input 1
    float time2 = 0.5f;
    float high = 1.0f;                      // input 2
    float time3 = 1.0f;
    float level3 = 0.15f;                   // input 3
    ModulationDesc* children[numChildren] = {};  // replace inputs 0..3 when present
    const double* wobbleTable = nullptr;    // WOBBLE: a looping table of wobbleTableLength values

    // The controller fields (CONTROLLER) share their storage with the voice-table fields.
    union
    {
        struct
        {
            // Points at the controller record's current value, a float in 0..1 (its last field).
            const float* controllerState;
            int32_t controllerNumber;      // 1..127
            int32_t controllerMode;        // 1 inverts; 0, 2 and 3 leave the value
            uint8_t controllerFlag[8];     // the owner's state; byte 0 takes part in change detection
        };
        struct
        {
            int32_t tableCount;            // VOICE_TABLE_*: pairs in table
            const float* table;            // VOICE_TABLE_*: tableCount pairs of floats
        };
    };

    // A plain value of 0.
    ModulationDesc() : ModulationDesc(ZERO) {}
    // The field defaults, then the kind's own starting values.
    explicit ModulationDesc(int kind);
    // The field defaults without the kind's starting values; a WOBBLE gets its table.
    ModulationDesc(int kind, const double* wobbleTable);

    // The value at the shared play head's beat position.
    double Value() const;
    // The value of the tree at a beat time; 0 for trees that need a voice.
    float Evaluate(float time) const;
    // n values for consecutive samples from startSample (samples since the voice started). False,
    // and nothing written, when the kind fails or needs a voice that is not given.
    bool EvaluateVoices(const VoderirFrame::Voice* voice, float* out, int n, int startSample, float sampleRate,
                        float time) const;
    // One value of EvaluateVoices; 0 when it fails.
    float ValueForVoice(const VoderirFrame::Voice* voice, int startSample, float sampleRate, float time) const;
    // True when the tree cannot be evaluated at a beat time.
    bool IsBroken() const;
    // Stores v limited to 0..1 where the kind keeps its value.
    void SetValue(double v);
    float HighestValue() const;

    bool IsCable() const { return kind == CABLE; }
    // A child that is set and not NONE.
    const ModulationDesc* PresentChild(int i) const;

private:
    void SetFieldDefaults();
};

// The player's tables hold 100 x 100 of these, 1,200,000 bytes each.
static_assert(sizeof(ModulationDesc) == 120);
