#pragma once

// Every power source of the machine, found once and read as often as a sampler likes.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "probes/power_meter.h"

namespace tallyforge {

using PowerMeters = std::vector<std::unique_ptr<PowerMeter>>;

// RAPL zones, then hwmon channels, then discharging batteries, below `root` ("/" or a fixture
// tree). Empty on a machine without counters.
PowerMeters findPowerMeters(std::string_view root = "/");

// The machine's state as one word: present when any source reads now, else "needs permission"
// when any exists but cannot be read, else absent (also for no sources at all).
PowerState powerStateOf(const PowerMeters& meters);

// One line per source, "<id> <name> <role> <interface> <quantity>: <state>", with the
// permission hint under a source that needs one; "no power sources" for none. For logs and the
// report of what a machine exposes.
std::string describePowerMeters(const PowerMeters& meters);

}  // namespace tallyforge
