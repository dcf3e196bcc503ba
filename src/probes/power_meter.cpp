/*
 * Maps readings and the meter enums to states and to the words shown or logged for them. The
 * functions keep no state and read no files. The views they return point at string literals, so
 * callers may hold them for as long as they like.
 */
#include "probes/power_meter.h"

namespace tallyforge {

PowerState powerStateOf(const PowerReading& reading) {
    if (reading) return PowerState::present;
    // Any failure other than a denied one counts as absent.
    return reading.error() == PowerUnavailable::needsPermission ? PowerState::needsPermission
                                                                : PowerState::absent;
}

std::string_view powerStateText(PowerState state) {
    switch (state) {
        case PowerState::present:
            return "Present";
        case PowerState::absent:
            return "Unavailable";
        case PowerState::needsPermission:
            return "Needs permission";
    }
    return "Unavailable";
}

std::string permissionHint(const PowerMeterInfo& meter) {
    // Only powercap files have a udev rule to point to; hwmon and battery files get the general
    // sentence.
    if (meter.interface == PowerInterface::powercap) {
        return "Only root may read " + meter.path +
               "; to allow it, install Tallyforge's udev rule 70-tallyforge-powercap.rules and join the "
               "group \"powercap\" (README, \"Energy\").";
    }
    return "This user may not read " + meter.path + "; Tallyforge never changes permissions itself.";
}

std::string_view powerRoleName(PowerRole role) {
    switch (role) {
        case PowerRole::cpuPackage:
            return "cpuPackage";
        case PowerRole::gpu:
            return "gpu";
        case PowerRole::platform:
            return "platform";
        case PowerRole::battery:
            return "battery";
        case PowerRole::component:
            return "component";
    }
    // A value outside the enumerators is named as the one role that is never added to a total.
    return "component";
}

std::string_view powerInterfaceName(PowerInterface interface) {
    switch (interface) {
        case PowerInterface::powercap:
            return "powercap";
        case PowerInterface::hwmon:
            return "hwmon";
        case PowerInterface::battery:
            return "battery";
    }
    return "powercap";
}

}  // namespace tallyforge
