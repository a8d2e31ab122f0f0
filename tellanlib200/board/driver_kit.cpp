#include "tellanlib200/board/driver_kit.h"

namespace tellan {

// Defined here so the interface's vtable lives in one place.
DriverKit::~DriverKit() = default;

}  // namespace tellan
