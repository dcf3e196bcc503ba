#pragma once

// The few sysfs reads the power sources share: one attribute as text or as an integer, with
// "absent" and "needs permission" kept apart, and directory entries in the kernel's numbering.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"
#include "probes/power_meter.h"

namespace tallyforge::PowerSysfs {

// The attribute's first line, without surrounding white space. Opening it decides the state:
// EACCES or EPERM is "needs permission", anything else that fails is "absent"; a read that fails
// after a successful open (a driver with no value now) is "absent" too.
Expected<std::string, PowerUnavailable> readText(const std::string& path);

// The attribute as a decimal integer (a leading '-' allowed); text that is not one is "absent".
Expected<std::int64_t, PowerUnavailable> readInteger(const std::string& path);

// Whether `path` exists (as this user can see it), whatever it holds.
bool exists(const std::string& path);

// The names in `directory` that start with `prefix`, ordered as the kernel numbers them
// ("hwmon2" before "hwmon10", "intel-rapl:0" before "intel-rapl:0:0" before "intel-rapl:1").
// Empty when the directory cannot be listed.
std::vector<std::string> entries(const std::string& directory, std::string_view prefix);

// Orders names with their digit runs compared as numbers.
bool numberedLess(std::string_view a, std::string_view b);

// A source read from one attribute holding a count of microjoules or microwatts (`info.path`);
// a negative value is no reading.
class AttributeMeter final : public PowerMeter {
public:
    using PowerMeter::PowerMeter;
    PowerReading read() const override;
};

}  // namespace tallyforge::PowerSysfs
