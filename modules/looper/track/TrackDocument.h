#pragma once
#include "modules/looper/track/Command.h"
#include "modules/looper/track/Track.h"

#include <map>
#include <memory>
#include <vector>

// The tracks edited together: their shared beats are pinned by number, and the edits kept for
// undo, the most recent last. Belongs to one thread.
struct TrackDocument
{
    std::vector<std::unique_ptr<Command>> undoStack;
    std::vector<Track::Ptr> tracks;
    std::map<int, int> pinnedBeats; // beat number -> pinned time (ms)

    // Shares the track and makes this its document.
    void AddTrack(Track::Ptr track);
};
