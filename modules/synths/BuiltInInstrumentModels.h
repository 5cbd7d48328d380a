#pragma once
// The instrument models compiled into the program, unpacked and parsed once per model and
// process and shared read-only by every module that plays them.

#include "modules/synths/InstrumentModel.h"

#include <memory>
#include <string>

// The model in the compressed archive bytes (one zstd frame of an archive whose entry "ddd"
// holds the records); an empty model when the bytes do not decode, the entry is missing or empty.
std::unique_ptr<InstrumentModel> UnpackInstrumentModel(const void* bytes, size_t size);

// The built-in model of that resource name ("clarinetsustain.roam"): parsed on the first call
// while no module holds it, shared afterwards. An empty model when the program has none of that
// name. Not for the audio thread.
std::shared_ptr<const InstrumentModel> BuiltInInstrumentModel(const std::string& resourceName);
