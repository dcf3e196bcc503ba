/*
 * Measures the machine's draw through its batteries' sysfs files. findBatteryMeters() picks the
 * supplies that are discharging and have the needed files, and makes one Battery for each. read()
 * checks the status again before it calls draw(), because the state can change after discovery. A
 * Battery keeps only its directory, so no figure is carried from one read to the next.
 */
#include "probes/power_battery.h"

#include <cmath>
#include <string>
#include <utility>

#include "probes/power_sysfs.h"
#include "probes/root_path.h"

namespace tallyforge {

namespace {

class Battery final : public PowerMeter {
public:
    Battery(PowerMeterInfo info, std::string directory)
        : PowerMeter(std::move(info)), directory_(std::move(directory)) {}

    PowerReading read() const override {
        const auto status = PowerSysfs::readText(directory_ + "status");
        // The status file's own error is passed on, so a denied file is not reported as absent.
        if (!status) return unexpected(status.error());
        if (*status != "Discharging") return unexpected(PowerUnavailable::absent);
        return draw();
    }

private:
    // The battery's draw, whatever its status.
    PowerReading draw() const {
        const auto power = PowerSysfs::readInteger(directory_ + "power_now");
        if (power && *power > 0) return static_cast<std::uint64_t>(*power);
        const auto current = PowerSysfs::readInteger(directory_ + "current_now");
        const auto voltage = PowerSysfs::readInteger(directory_ + "voltage_now");
        // 1,500,000 uA x 12,000,000 uV / 1e6 = 18,000,000 uW, which is 18 W; a current of
        // -1,500,000 gives the same.
        if (current && voltage && *current != 0 && *voltage > 0) {
            // uA x uV = 1e-12 W; in double, since the product passes 2^63 for a large pack.
            const double microwatts =
                std::abs(static_cast<double>(*current)) * static_cast<double>(*voltage) / 1e6;
            return static_cast<std::uint64_t>(std::llround(microwatts));
        }
        // Reached when no figure could be made. One denied file among the three outranks "absent",
        // so that the user can be given the permission hint.
        for (const auto* failed : {&power, &current, &voltage}) {
            if (!*failed && failed->error() == PowerUnavailable::needsPermission) {
                return unexpected(PowerUnavailable::needsPermission);
            }
        }
        return unexpected(PowerUnavailable::absent);
    }

    std::string directory_;  // ends in '/'
};

}  // namespace

std::vector<std::unique_ptr<PowerMeter>> findBatteryMeters(std::string_view root) {
    std::vector<std::unique_ptr<PowerMeter>> meters;
    const std::string directory = SystemSnapshot::rootPath(root, "sys/class/power_supply");
    for (const std::string& supply : PowerSysfs::entries(directory, "BAT")) {
        std::string base = directory;
        base.append("/").append(supply).append("/");
        // A peripheral's battery (a mouse, a headset) is not named BAT*, but check the type
        // where the driver gives one.
        if (const auto type = PowerSysfs::readText(base + "type"); type && *type != "Battery") continue;
        // A battery that is charging now gets no meter, and discharging later does not add one:
        // that takes another call of this function.
        const auto status = PowerSysfs::readText(base + "status");
        if (!status || *status != "Discharging") continue;
        const bool hasPower = PowerSysfs::exists(base + "power_now");
        const bool hasCurrent =
            PowerSysfs::exists(base + "current_now") && PowerSysfs::exists(base + "voltage_now");
        // Asks whether the files exist, not whether they can be read, so a denied battery still
        // gets a meter that can say so.
        if (!hasPower && !hasCurrent) continue;
        PowerMeterInfo info;
        info.id = supply;
        info.name = supply;
        info.interface = PowerInterface::battery;
        info.role = PowerRole::battery;
        info.quantity = PowerQuantity::power;
        // For messages only: draw() builds its own paths and may use current and voltage even when
        // this names power_now.
        info.path = base + (hasPower ? "power_now" : "current_now");
        meters.push_back(std::make_unique<Battery>(std::move(info), base));
    }
    return meters;
}

}  // namespace tallyforge
