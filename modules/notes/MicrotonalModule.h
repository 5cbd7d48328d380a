#pragma once
// The tuning-table half of the Retuning module: plays every note at the pitch a Scala scale and
// keyboard mapping give its key. Tunings are read and built on the loading thread and reach the
// audio thread as a whole table of 512 tuned pitches, so a block never sees half a tuning.

#include "modules/framework/SnapshotExchange.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/Tunings.h"
#include "modules/notes/VoiceIdMap.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>

class MicrotonalModule : public VoderirModule
{
public:
    static constexpr const char* kLoadError = "Error loading tuning file";
    static constexpr const char* kFormatError = "Wrong file format";

    // The tuned pitch of each key -256..255, clamped to 1..127 (1: an unmapped key, no note).
    struct PitchTable
    {
        std::array<float, Tunings::Tuning::N> pitches {};
        // Q(x): the tuned pitch of the key nearest x; NaN for a pitch that is no number.
        float Tuned(double x) const;
    };

    MicrotonalModule(ModuleAPI& api, const LoadData& data);

    std::string LoadResource(const std::string& path) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;

    bool IsActive() const { return active.load(std::memory_order_acquire); }
    // Copies for a caller off the audio thread.
    Tunings::Scale GetScale() const;
    Tunings::KeyboardMapping GetMapping() const;
    // P(j) of the tuning in use: the pitch of the key's frequency (unclamped).
    double TunedPitch(int key) const;
    const VoderirFrame& StateFrame() const { return state; }

private:
    // Builds the tuning from scale and mapping; on success it is published and the module active.
    void Adopt(Tunings::Scale s, Tunings::KeyboardMapping k);
    // The tuned pitches of `tuning` to the audio thread; under tuningMutex.
    void PublishTable();

    mutable std::mutex tuningMutex; // the loading threads and the panel; never the audio thread
    Tunings::Scale scale;
    Tunings::KeyboardMapping mapping;
    Tunings::Tuning tuning;
    SnapshotExchange<PitchTable> published;
    std::atomic<bool> active { false };
    VoderirFrame state;
    FrameVoiceIdMap voiceMap; // state id -> input id
    // Paints the captions for the tuning in use when it changed since they were last painted, and
    // the marker once (render thread).
    void PaintCaptions();
    // A marker per key where its tuned pitch lies on the strip (render thread).
    void DrawKeyMarkers(const Sprite& parent);

    Texture* captionTextures[2] = {};
    Texture* markerTexture = nullptr;
    std::atomic<uint32_t> tuningSerial { 1 }; // counts adopted tunings
    uint32_t paintedSerial = 0;               // render thread
};
