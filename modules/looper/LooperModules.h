#pragma once
// The two rack modules of the looper family: "Looper" records up to 30 s; "LiveTrack" up to 999 s
// and sounds a sine preview of what it plays.

#include "modules/looper/LiveTracksModule.h"

class LooperModule : public LiveTracks::LiveTracksModule
{
public:
    static constexpr int kMaxRecordSeconds = 30;

    LooperModule(ModuleAPI& api, const LoadData& data);

    void PaintBackground(const std::string&) override {}
    bool ShouldProcess(bool) override { return true; } // keeps looping while switched off
};

class TrackModule : public LiveTracks::LiveTracksModule
{
public:
    static constexpr int kMaxRecordSeconds = 999;
    static constexpr int kPreviewVoices = 6;
    static constexpr int kPreviewHarmonics = 11;

    TrackModule(ModuleAPI& api, const LoadData& data);

    void PaintBackground(const std::string&) override {}
    bool ShouldProcess(bool) override { return true; }
    // Adds the frame's first six voices as sums of sines on the left channel.
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;

private:
    float amplitude[8][12] = {};
    float phase[8][12] = {};
    bool resetPreview = true;
};
