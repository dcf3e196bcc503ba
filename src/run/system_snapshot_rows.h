#pragma once

#include <vector>

#include "probes/system_snapshot.h"

namespace tallyforge::SystemSnapshot {

// This machine's six snapshot rows, the GPU row naming the GPU layer's default device (or
// "Unavailable"). Built on first use, which opens the Vulkan loader once, and never refreshed.
// Safe to call from any thread. Here rather than in the probes, which sit below the GPU layer.
const std::vector<Row>& rows();

}  // namespace tallyforge::SystemSnapshot
