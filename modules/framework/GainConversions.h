#pragma once
// Decibels and linear gain, with a floor that stands for minus infinity.

// 0 at or below the floor.
float DBToGain (float dB, float minusInfinityDb);
// The floor for a gain of 0 or less, and never below it.
float GainToDB (float gain, float minusInfinityDb);
// The per-step factor that reaches `target` after `steps` steps.
double DecayInXSteps (double target, double steps);
