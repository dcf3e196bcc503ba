#pragma once

// A discharging battery (/sys/class/power_supply/BAT*): the whole machine's draw, and on many
// laptops the only power source there is.

#include <memory>
#include <string_view>
#include <vector>

#include "probes/power_meter.h"

namespace tallyforge {

// Every battery under `root` that is discharging now and reports its draw: power_now
// (microwatts), else current_now x voltage_now (microamperes x microvolts). A battery that
// stops discharging later reads "absent" from then on, since its figures no longer say what
// the machine draws. A zero power_now (firmware that does not fill it) falls back to current x
// voltage; a negative current (drivers that sign it while discharging) counts by its size.
std::vector<std::unique_ptr<PowerMeter>> findBatteryMeters(std::string_view root = "/");

}  // namespace tallyforge
