#pragma once

// One source of a machine's power draw (a RAPL zone, a hwmon channel, a discharging battery),
// read from sysfs. A source is present, absent, or present but not readable by this user
// ("needs permission"); a reading that cannot be taken is never a zero.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/expected.h"

namespace tallyforge {

// What a source measures, for adding sources up: packages and GPUs add; a platform zone or a
// battery covers the whole machine on its own; a component is a part of something else
// (a package's core, uncore or dram, one core's counter) and is never added.
enum class PowerRole { cpuPackage, gpu, platform, battery, component };

// Where a source comes from: RAPL and hwmon may both measure a CPU package, and only one of
// them may be counted.
enum class PowerInterface { powercap, hwmon, battery };

// A counter of energy in microjoules, or a power in microwatts.
enum class PowerQuantity { energy, power };

// Why a source gives no reading now.
enum class PowerUnavailable {
    absent,           // no such file, or no value in it (a sensor that vanished, a battery charging)
    needsPermission,  // the file exists but this user may not open it
};

// One reading: microjoules of the counter, or microwatts.
using PowerReading = Expected<std::uint64_t, PowerUnavailable>;

struct PowerMeterInfo {
    std::string id;    // unique on the machine: "intel-rapl:0:1", "hwmon3/power1", "BAT0"
    std::string name;  // "package-0", "dram", "psys", "amdgpu PPT", "i915 energy1", "BAT0"
    PowerInterface interface = PowerInterface::powercap;
    PowerRole role = PowerRole::component;
    PowerQuantity quantity = PowerQuantity::energy;
    // An energy counter counts 0 .. modulus - 1 and starts again at 0; absent when it is not
    // known to wrap (a wide counter), so any step back is a reset.
    std::optional<std::uint64_t> counterModulus;
    std::string path;  // the file the reading comes from, for messages
    friend bool operator==(const PowerMeterInfo&, const PowerMeterInfo&) = default;
};

// A source found on the machine. Reading is a few sysfs reads, safe from any thread, and never
// throws; a source may become absent later (a hwmon device unbound, a battery plugged in).
class PowerMeter {
public:
    explicit PowerMeter(PowerMeterInfo info) : info_(std::move(info)) {}
    virtual ~PowerMeter() = default;
    PowerMeter(const PowerMeter&) = delete;
    PowerMeter& operator=(const PowerMeter&) = delete;

    const PowerMeterInfo& info() const noexcept { return info_; }
    virtual PowerReading read() const = 0;

private:
    PowerMeterInfo info_;
};

// The three states of a source, or of the machine as a whole.
enum class PowerState { present, absent, needsPermission };

PowerState powerStateOf(const PowerReading& reading);

// "Present", "Unavailable", "Needs permission": the words a view shows for a state.
std::string_view powerStateText(PowerState state);

// One line on how to let this user read `meter` when it needs permission. For RAPL: the udev
// rule shipped in data/ (described in the README under "Energy"); Tallyforge itself never
// changes a permission.
std::string permissionHint(const PowerMeterInfo& meter);

std::string_view powerRoleName(PowerRole role);
std::string_view powerInterfaceName(PowerInterface interface);

}  // namespace tallyforge
