/*
 * Turns the integer code of a notice into the line shown to the user: AudioNoticeLine fetches a
 * fixed text and, for codes that count something, appends the number the notice carries.
 */
#include "engine/AudioNoticeCodes.h"

const char* AudioNoticeText(int code) noexcept
{
    switch (AudioNoticeCode(code))
    {
    case AudioNoticeCode::tooHighBufferSize: return "Error: Too high buffersize!";
    case AudioNoticeCode::bufferSizeMismatch: return "Error: buffersize mismatch!";
    case AudioNoticeCode::preparedWhilePlaying: return "Warning: Modules prepared on the audio thread: ";
    case AudioNoticeCode::inputFileUnderrun: return "Warning: Input file frames not decoded in time: ";
    case AudioNoticeCode::midiOutputDropped: return "Warning: MIDI output events dropped (queue full): ";
    case AudioNoticeCode::sysExDropped: return "Warning: SysEx output messages dropped (too long): ";
    case AudioNoticeCode::reverbTailLate: return "Warning: Reverb tails dropped (the machine is too busy to compute them in time): ";
    case AudioNoticeCode::none: break;
    }
    // Reached for none and for integers outside the enum, so a caller can build a std::string from
    // the result without a null check.
    return "";
}

// The texts of these codes end in a colon and a space, ready for the number; a new counting code
// needs an entry in both switches.
bool AudioNoticeCarriesCount(int code) noexcept
{
    switch (AudioNoticeCode(code))
    {
    case AudioNoticeCode::preparedWhilePlaying:
    case AudioNoticeCode::inputFileUnderrun:
    case AudioNoticeCode::midiOutputDropped:
    case AudioNoticeCode::sysExDropped:
    case AudioNoticeCode::reverbTailLate: return true;
    default: return false;
    }
}

std::string AudioNoticeLine(const AudioNotice& notice)
{
    std::string line = AudioNoticeText(notice.code);
    // Code 4 with value 12 ends in "not decoded in time: 12"; code 1 ignores its value.
    if (AudioNoticeCarriesCount(notice.code))
        line += std::to_string(notice.value);
    return line;
}
