#pragma once
// Warnings that the audio side raises again and again (dropped reverb tails, dropped MIDI output)
// are shown to the user at most once per kind in every ten seconds, with the count the latest one
// carries; the ones in between wait, so the last count is shown once the quiet time is over.

#include <map>
#include <string>
#include <vector>

class RepeatedNoticeGate
{
public:
    static constexpr double kQuietSeconds = 10.0;

    // A notice of this kind arrived; its line replaces any line of the kind still waiting.
    void Offer(int kind, const std::string& line);
    // The waiting lines whose kinds may be shown at `now` (seconds, rising), one per kind.
    std::vector<std::string> TakeDue(double now);

private:
    struct Kind
    {
        std::string waiting;
        bool shownOnce = false;
        double shownAt = 0.0;
    };
    std::map<int, Kind> kinds;
};
