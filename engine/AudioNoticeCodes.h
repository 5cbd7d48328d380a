#pragma once
#include "engine/AudioNoticeQueue.h"

#include <string>

// Codes real-time code raises into the engine's notice queue in place of building a text. The
// message thread turns each coded notice into its text (and, for counting codes, the count the
// notice carries in its value).
enum class AudioNoticeCode : int32_t
{
    none = 0,
    tooHighBufferSize = 1,   // the output stage got a frame longer than a signal block
    bufferSizeMismatch = 2,  // the output stage's output and input frames differ in length
    preparedWhilePlaying = 3, // value: processors the audio thread had to prepare itself so far
    inputFileUnderrun = 4,    // value: frames of the played recording that were not decoded in time
    midiOutputDropped = 5,    // value: outgoing messages a full queue dropped so far
    sysExDropped = 6,         // value: outgoing SysEx messages longer than the queue holds inline
    reverbTailLate = 7,       // value: reverb tail blocks dropped so far because they came too late
};

// The text of a code; "" for an unknown code.
const char* AudioNoticeText(int code) noexcept;

// Whether the code's notice carries a count in its value.
bool AudioNoticeCarriesCount(int code) noexcept;

// The full line for a coded notice (message thread): the code's text, followed by the count for
// counting codes.
std::string AudioNoticeLine(const AudioNotice& notice);

// Raises a coded notice (real-time safe: no allocation, no lock; a full queue counts the drop).
inline bool RaiseAudioNotice(AudioNoticeQueue& queue, AudioNoticeCode code, int32_t value = 0,
                             int32_t slot = -1) noexcept
{
    return queue.Push(AudioNotice::Kind::coded, nullptr, int32_t(code), slot, value);
}
