#pragma once
// Base of the rack instruments that render the note frame with one generator voice per sounding
// note. It re-triggers bent notes, keeps the entries of the sounding and released notes, ramps
// level, cutoff, amplitude and glide per voice, lets ended notes decay, mixes the voices over the
// chain's audio and draws the knob column. A subclass supplies the voice and its panel text.
//
// Nothing on the audio thread allocates: entries and voice storage for kPoolSize notes are made at
// construction, and voices are constructed in place into their entry's storage.

#include "engine/SignalBlocks.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/VoiceIdMap.h"

#include <cstddef>
#include <memory>

class BaseMOD : public VoderirModule
{
public:
    static constexpr int kPoolSize = 64;
    static constexpr int kSwitch = 0, kStrike = 2, kPressure = 3, kBrightness = 4, kGlide = 5, kMorph = 6,
                         kAmp = 7, kRelease = 9;
    static constexpr int kParameterFlags = 6;
    static constexpr size_t kVoiceAlignment = 64;

    struct StereoSample
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    // One sounding note's generator. Called on the audio thread only.
    class GeneratorVoice
    {
    public:
        virtual ~GeneratorVoice() = default;
        // Once per frame while the note lasts, before any sample of the frame is made.
        virtual void UpdateExpression(const VoderirFrame::Voice& voice, float strike, float pressure,
                                      float brightness, float glide) = 0;
        // Once per sample: frequency in cycles per sample.
        virtual StereoSample TickSample(double frequency, double amplitude) = 0;
        virtual void Hook3() {}
        virtual void Hook4() {}
        // Once per frame after the samples were ticked; voice is null once the note has ended.
        // level and cutoff (cycles per sample) hold n values.
        virtual void Render(const VoderirFrame::Voice* voice, const StereoBlock& input, StereoBlock& output,
                            const float* level, const float* cutoff, int n) = 0;
        // False for a voice whose TickSample is silent and whose Render never reads the cutoff:
        // the base then neither ticks it nor computes the cutoffs (Render gets a null cutoff
        // array and a silent output block).
        virtual bool ReadsTicksAndCutoff() const { return true; }
    };

    // Owns a voice constructed in place in storage that the pool keeps; destroying it leaves the
    // storage for the next note.
    class PooledVoice
    {
    public:
        PooledVoice() = default;
        PooledVoice(const PooledVoice&) = delete;
        PooledVoice& operator=(const PooledVoice&) = delete;
        ~PooledVoice() { Reset(); }

        void Adopt(GeneratorVoice* constructedInPlace)
        {
            Reset();
            voice = constructedInPlace;
        }
        void Reset()
        {
            if (voice != nullptr)
                voice->~GeneratorVoice();
            voice = nullptr;
        }
        GeneratorVoice* get() const { return voice; }
        GeneratorVoice* operator->() const { return voice; }
        explicit operator bool() const { return voice != nullptr; }

    private:
        GeneratorVoice* voice = nullptr;
    };

    struct VoiceEntry
    {
        int32_t id = 0;
        float pitch = 0.0f;
        bool released = false;
        PooledVoice voice;
        float amp = 0.5f, glide = 0.5f;
        float ampStep = 0.0f, glideStep = 0.0f;
        float strikeValue = 0.0f;
        double level = 0.0;
        float levelMeter = 0.0f;
        double brightness = 0.0;
        float brightnessMeter = 0.0f;
    };

    struct Meters
    {
        float strike = 0.0f, level = 0.0f, brightness = 0.0f, released = 0.0f;
    };

    // voiceBytes: the size of the subclass's voice (at most kVoiceAlignment aligned).
    BaseMOD(ModuleAPI& api, bool showStrikeAndGlide, size_t voiceBytes);
    ~BaseMOD() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;
    virtual bool ReservedHook27() { return false; }
    // Constructs the voice for a new note in place in storage (voiceBytes, kVoiceAlignment).
    virtual GeneratorVoice* CreateVoice(const VoderirFrame::Voice& voice, void* storage) = 0;

    // The face of a parameter as this module draws it (the framework's faces for the others).
    ParameterFace DescribeParameter(int i, bool focused);

    double GetSampleRate() const { return sampleRate; }
    // The engine's beat position of the current step.
    float GetBeatPosition() const { return beatPosition; }
    const Meters& GetMeters() const { return meters; }
    int NumEntries() const { return numEntries; }
    // Entries in ascending id order (index below NumEntries).
    const VoiceEntry& EntryAt(int index) const { return entries[order[index]]; }
    const VoiceEntry* FindEntry(int id) const;

protected:
    bool rightAlignedKnobs = false;
    bool showStrikeAndGlide;
    bool primeNewVoices = false;
    int bendRange = 4;

private:
    struct PerVoiceValues
    {
        float strike, pressure, brightness, glide, amp;
    };

    VoiceEntry* MutableEntry(int id);
    void EraseQuietReleased();
    void FollowFrame(bool on);
    VoiceEntry* NewEntry(const VoderirFrame::Voice& voice);
    void RemoveFromOrder(int slot);
    void StepEntry(VoiceEntry& entry, const VoderirFrame::Voice* voice, const StereoBlock& input,
                   StereoBlock& scratch, int n);
    float PerVoice(int parameter, const VoderirFrame::Voice& voice, int n) const;
    void UpdateMeters();

    VoderirFrame lastFrame;
    double sampleRate = 0.0;
    float beatPosition = 0.0f;
    Meters meters;
    VoderirFrame stateFrame;
    VoiceIdMap retriggerMap;

    size_t voiceStride;
    struct AlignedFree
    {
        void operator()(std::byte* p) const noexcept;
    };
    std::unique_ptr<std::byte[], AlignedFree> voiceStorage;
    VoiceEntry entries[kPoolSize];
    bool inUse[kPoolSize] = {};
    int order[kPoolSize] = {}; // slots of the entries in use, ascending by id
    int numEntries = 0;
};
