#pragma once
// Conversions between pitch (MIDI note number as a float, 69 = A 440 Hz), frequency, note names,
// the Bark scale and 14-bit pitch-bend values, shared by note, MIDI, synthesizer and looper modules.

// 0 below 1 Hz (no pitch).
float HzToPitch (float hz);
double PitchToHz (double pitch);

// "C#" without the octave; with it the three-character name of pitches 28..99 ("E 1" to "D#7",
// "C 4" is 60); "?" outside that range.
const char* PitchName (int pitch, bool withOctave);

int HzToBark (float hz);
float BarkToHz (float z);

double PitchBendToUnit (int value);
// -1..1 to 1..16383; 0 gives the centre 8192.
int UnitToPitchBend (double x);
double PitchBendToSemitones (int value, int range);

// 1 at amount 0.5; amount 1 follows the note's place between low and high, amount 0 its inverse.
float KeyScale (int note, int low, int high, float amount);
