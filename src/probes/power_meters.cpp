/*
 * Joins the three finders' results into one list and reports on its state. Both report functions
 * read the meters afresh, so two calls can differ when a source comes or goes between them.
 */
#include "probes/power_meters.h"

#include <utility>

#include "probes/power_battery.h"
#include "probes/power_hwmon.h"
#include "probes/power_powercap.h"

namespace tallyforge {

PowerMeters findPowerMeters(std::string_view root) {
    PowerMeters meters = findPowercapMeters(root);
    // Both finders have the same signature, so one loop can call them. Their default argument is
    // lost through a pointer, so root must be passed.
    for (auto* more : {findHwmonPowerMeters, findBatteryMeters}) {
        for (auto& meter : more(root)) meters.push_back(std::move(meter));
    }
    return meters;
}

PowerState powerStateOf(const PowerMeters& meters) {
    PowerState state = PowerState::absent;
    for (const auto& meter : meters) {
        switch (powerStateOf(meter->read())) {
            case PowerState::present:
                return PowerState::present;
            // Only noted, since a later meter may still be present and settle the answer.
            case PowerState::needsPermission:
                state = PowerState::needsPermission;
                break;
            case PowerState::absent:
                break;
        }
    }
    return state;
}

std::string describePowerMeters(const PowerMeters& meters) {
    if (meters.empty()) return "no power sources\n";
    std::string text;
    for (const auto& meter : meters) {
        const PowerMeterInfo& info = meter->info();
        // Read once per meter, so the state on the line and the hint below it agree.
        const PowerState state = powerStateOf(meter->read());
        text += info.id + " " + info.name + " " + std::string(powerRoleName(info.role)) + " " +
                std::string(powerInterfaceName(info.interface)) + " " +
                (info.quantity == PowerQuantity::energy ? "energy" : "power") + ": " +
                std::string(powerStateText(state)) + "\n";
        if (state == PowerState::needsPermission) text += "  " + permissionHint(info) + "\n";
    }
    return text;
}

}  // namespace tallyforge
