#pragma once
// The descriptor kind through which a note filter points at one of its own frames (its rejected
// and its passed notes). It has no value of its own: evaluated as a modulation it gives 0, as
// every kind the evaluator does not know. The frame pointer sits where a controller descriptor
// keeps the pointer to its host value.

#include "modules/framework/ModulationDesc.h"

namespace notes
{
constexpr int32_t frameReferenceKind = 112;

inline ModulationDesc FrameReference(const VoderirFrame* frame)
{
    ModulationDesc d(ModulationDesc::NONE, nullptr);
    d.kind = frameReferenceKind;
    d.controllerState = reinterpret_cast<const float*>(frame);
    return d;
}

// The frame of a kind-112 descriptor; null for any other kind.
inline const VoderirFrame* ReferencedFrame(const ModulationDesc& d)
{
    return d.kind == frameReferenceKind ? reinterpret_cast<const VoderirFrame*>(d.controllerState) : nullptr;
}
}
