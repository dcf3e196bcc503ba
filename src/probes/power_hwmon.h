#pragma once

// Energy counters (energy*_input, microjoules) and power readings (power*_average or
// power*_input, microwatts) of the hwmon drivers that measure a CPU or a GPU.

#include <memory>
#include <string_view>
#include <vector>

#include "probes/power_meter.h"

namespace tallyforge {

// The power channels of the known drivers under `root`/sys/class/hwmon, by driver name and
// label. A device with energy counters gives those, else its power readings (the average where
// the driver has one). CPU: `zenpower` (core and SoC, which add up to the package) and
// `amd_energy` (each socket a package, each core a component). GPU: `amdgpu`, `i915`, `xe`,
// `nouveau`; one channel per device is the GPU (labelled "card" or "PPT", else the first), the
// others are components. The energy counters of `i915` and `xe` wrap at 32 bits.
// Other drivers are left out: what they measure is not known well enough to add it up.
std::vector<std::unique_ptr<PowerMeter>> findHwmonPowerMeters(std::string_view root = "/");

}  // namespace tallyforge
