/*
 * Turns each top-level or nested RAPL zone directory that has an energy_uj file into a meter: the
 * directory name gives the id, its small files give the name, role and wrap size, and the counter
 * itself is read later, through the meter.
 */
#include "probes/power_powercap.h"

#include <algorithm>

#include "probes/power_sysfs.h"
#include "probes/root_path.h"

namespace tallyforge {

namespace {

PowerRole roleOf(std::string_view zone, std::string_view name) {
    // "intel-rapl:0" is a zone, "intel-rapl:0:1" one of its subzones.
    const bool topLevel = std::count(zone.begin(), zone.end(), ':') == 1;
    if (!topLevel) return PowerRole::component;
    if (name.starts_with("package-")) return PowerRole::cpuPackage;
    if (name == "psys") return PowerRole::platform;
    return PowerRole::component;
}

}  // namespace

std::vector<std::unique_ptr<PowerMeter>> findPowercapMeters(std::string_view root) {
    std::vector<std::unique_ptr<PowerMeter>> meters;
    const std::string directory = SystemSnapshot::rootPath(root, "sys/class/powercap");
    // The colon in the prefix is what leaves out "intel-rapl-mmio:0" and the bare "intel-rapl"
    // directory.
    for (const std::string& zone : PowerSysfs::entries(directory, "intel-rapl:")) {
        std::string base = directory;
        base.append("/").append(zone).append("/");
        PowerMeterInfo info;
        info.id = zone;
        info.interface = PowerInterface::powercap;
        info.quantity = PowerQuantity::energy;
        info.path = base + "energy_uj";
        if (!PowerSysfs::exists(info.path)) continue;
        const auto name = PowerSysfs::readText(base + "name");
        info.name = name && !name->empty() ? *name : zone;
        info.role = roleOf(zone, info.name);
        if (const auto range = PowerSysfs::readInteger(base + "max_energy_range_uj"); range && *range > 0) {
            // The range is the highest value the counter shows, so a range of 999 means 1000
            // distinct values. A missing, unreadable or zero range leaves the field at its
            // default.
            info.counterModulus = static_cast<std::uint64_t>(*range) + 1;
        }
        meters.push_back(std::make_unique<PowerSysfs::AttributeMeter>(std::move(info)));
    }
    return meters;
}

}  // namespace tallyforge
