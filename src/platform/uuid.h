#pragma once

#include "model/records.h"

namespace tallyforge {

// A version 4 (random) UUID from the kernel's random source.
Uuid makeUuidV4();

}  // namespace tallyforge
