#pragma once
// The longest tail among the racks' processors: what the plug-in reports to its host.

class VoderirEngine;

// Message thread (or any thread but the audio thread): copies each slot's processor reference,
// never takes a player lock.
double LongestRackTailSeconds(const VoderirEngine& engine);
