#pragma once
// The model-based instruments ("Sax MOD" ... "Piano MOD"): each note resynthesises the partial
// levels of a recorded instrument's spectral model as up to 127 harmonic sines, crossfading the
// model's dynamic layers by PRESSURE, tilting the spectrum by BRIGHTNESS and moving every
// partial's pitch and level slowly at random, left and right apart, at a speed SPREAD sets.
// After the note ends each partial decays in its own cycles (RELEASE), higher ones faster.
//
// The model is parsed once per key and process and shared read-only; the voices read it on the
// audio thread and neither allocate nor lock.

#include "modules/synths/BaseMOD.h"
#include "modules/synths/InstrumentModel.h"
#include "modules/synths/ROAMPartialGroups.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

struct LoadData;

class ROAM2Module : public BaseMOD
{
public:
    static constexpr int kSpread = 6;
    static constexpr int kGroups = 32, kLanes = roam_partials::kLanes; // partials 0..127 in groups of four
    static constexpr int kStep = roam_partials::kStep; // samples between level and frequency updates

    // The process-wide noise counter: every group update takes 64 numbers from it.
    static std::atomic<uint32_t> noiseCounter;
    // The 32-bit hash that seeds the voices' noise.
    static uint32_t Hash(uint32_t m) { return roam_partials::Hash(m); }

    class ROAMVoice : public GeneratorVoice
    {
    public:
        ROAMVoice(const ROAM2Module& owner, const VoderirFrame::Voice& voice);

        void UpdateExpression(const VoderirFrame::Voice&, float, float, float, float) override {}
        StereoSample TickSample(double, double) override { return {}; }
        bool ReadsTicksAndCutoff() const override { return false; }
        void Render(const VoderirFrame::Voice* voice, const StereoBlock& input, StereoBlock& output,
                    const float* level, const float* cutoff, int n) override;

        int GetPartialLimit() const { return partialLimit; }
        // What the last Render read and made: the model row, the crossfaded row of level bytes,
        // the partial levels after tilt and release, and a partial's phase increment.
        int GetModelRow() const { return modelRow; }
        const uint8_t* GetLayerRow() const { return layerRow; }
        const float* GetPartialLevels() const { return levels; }
        float GetIncrement(int channel, int partial) const
        {
            return groups[partial / kLanes].increment[channel][partial % kLanes];
        }

    private:
        using Group = roam_partials::Group;

        void ReadLayerRow(int row, float pressure);
        // The frequencies, levels and smoothing coefficients of every group: they change only
        // with the frame, so once a frame serves all of its group updates.
        void SetCoefficients(float f, float spread, const float* levels);

        const ROAM2Module& module;
        int partialLimit;
        VoderirFrame::Voice copy;
        int releaseFrames = 0;
        int modelRow = 0;
        uint8_t layerRow[InstrumentModel::kColumns] = {};
        float levels[InstrumentModel::kColumns] = {};
        // What the frame's values were last computed from: a frame with the same inputs reuses
        // them (the model never changes). NaN keys match nothing.
        struct
        {
            int row = -1, note = -1;
            float pressure = std::numeric_limits<float>::quiet_NaN();
        } layerKey;
        float tiltKey = std::numeric_limits<float>::quiet_NaN();
        float tiltFactors[InstrumentModel::kColumns] = {}; // max(k, 1) ^ tilt
        float frequencyKey = std::numeric_limits<float>::quiet_NaN(), spreadKey = 0.0f;
        Group groups[kGroups];
    };

    // The key's settings and built-in model ("Clarinet", "Piano", ...); any other key has no
    // model and plays silence. The load data is not read: the module keeps no state.
    ROAM2Module(ModuleAPI& api, const std::string& key, const LoadData& data);
    // The key's settings with a model given by the caller (tests).
    ROAM2Module(ModuleAPI& api, const std::string& key, std::shared_ptr<const InstrumentModel> model);

    GeneratorVoice* CreateVoice(const VoderirFrame::Voice& voice, void* storage) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;
    ParameterFace DescribeParameter(int i, bool focused);

    // The built-in model's resource name for a key, or null.
    static const char* ModelResourceFor(const std::string& key);

    const InstrumentModel& GetModel() const { return *model; }
    bool HasPianoBehaviour() const { return pianoBehaviour; }
    int GetBendRange() const { return bendRange; }
    // The stored note nearest to note in a bank (notes 20..127, at most 5 semitones away, the
    // lower on a tie), or -1.
    int NearestNote(int bank, int note) const;

private:
    void ApplyKey(const std::string& key);

    std::shared_ptr<const InstrumentModel> model;
    bool pianoBehaviour = false;
};
