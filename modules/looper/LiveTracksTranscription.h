#pragma once
// Where the audio-file transcription gets its note tracker: the violin tracker by default; tests
// hand in a scripted one.

#include <memory>

class ModuleAPI;
class VoderirModule;

namespace LiveTracks
{
using TranscriptionTrackerFactory = std::unique_ptr<VoderirModule> (*)(ModuleAPI& api);

std::unique_ptr<VoderirModule> MakeTranscriptionTracker(ModuleAPI& api);
// Null restores the default; returns the factory that was in place.
TranscriptionTrackerFactory SetTranscriptionTrackerFactory(TranscriptionTrackerFactory factory);
} // namespace LiveTracks
