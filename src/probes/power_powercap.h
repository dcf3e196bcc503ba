#pragma once

// RAPL energy counters through the powercap class (/sys/class/powercap/intel-rapl:*), which the
// kernel also uses for AMD Zen processors.

#include <memory>
#include <string_view>
#include <vector>

#include "probes/power_meter.h"

namespace tallyforge {

// Every RAPL zone with an energy_uj file under `root` ("/" or a fixture tree), in the kernel's
// order: top-level "package-N" zones are CPU packages, "psys" is the platform (it already holds
// the packages, so it is never added to them), any other zone and every subzone (core, uncore,
// dram) a component. A counter wraps at max_energy_range_uj + 1. The intel-rapl-mmio zones
// repeat the package counters through another register and are left out.
std::vector<std::unique_ptr<PowerMeter>> findPowercapMeters(std::string_view root = "/");

}  // namespace tallyforge
