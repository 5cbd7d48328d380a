#include "tracker/modules/FrameCopy.h"

void ReserveFramePairs(VoderirFrame& frame) { frame.controllers.reserve(kReservedFramePairs); }

void CopyFrameInPlace(VoderirFrame& destination, const VoderirFrame& source) noexcept
{
    if (&destination == &source)
        return;
    // Move the destination's storage aside, copy the rest as a whole, then refill the storage.
    ControllerPairs kept;
    kept.swap(destination.controllers);
    {
        ControllerPairs none;
        const_cast<VoderirFrame&>(source).controllers.swap(none);
        destination = source; // copies an empty list: no allocation
        const_cast<VoderirFrame&>(source).controllers.swap(none);
    }
    kept.assign(source.controllers.begin(), source.controllers.end()); // grows only past the reserve
    destination.controllers.swap(kept);
}
