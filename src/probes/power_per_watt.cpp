#include "probes/power_per_watt.h"

#include <cmath>

namespace tallyforge {

namespace {

// The summed mean power of the pass's sources of `role` (through `interface` when given), or
// none when there are none or one of them has no mean power.
std::optional<double> groupWatts(const std::vector<PassEnergy>& pass, PowerRole role,
                                 std::optional<PowerInterface> interface = std::nullopt) {
    std::optional<double> watts;
    for (const PassEnergy& source : pass) {
        if (source.meter.role != role) continue;
        if (interface && source.meter.interface != *interface) continue;
        if (!source.meanWatts) return std::nullopt;
        watts = watts.value_or(0) + *source.meanWatts;
    }
    return watts;
}

}  // namespace

std::string_view powerBasisText(PowerBasis basis) {
    switch (basis) {
        case PowerBasis::cpuPackageAndGPU:
            return "CPU package + GPU";
        case PowerBasis::cpuPackage:
            return "CPU package";
        case PowerBasis::gpu:
            return "GPU";
        case PowerBasis::platform:
            return "platform";
        case PowerBasis::battery:
            return "battery";
    }
    return "CPU package + GPU";
}

std::optional<ScorePerWatt> scorePerWatt(double score, const std::vector<PassEnergy>& pass) {
    if (!std::isfinite(score)) return std::nullopt;
    // RAPL and hwmon measure the same packages: one group or the other, never a mix.
    std::optional<double> cpu = groupWatts(pass, PowerRole::cpuPackage, PowerInterface::powercap);
    if (!cpu) cpu = groupWatts(pass, PowerRole::cpuPackage, PowerInterface::hwmon);
    const std::optional<double> gpu = groupWatts(pass, PowerRole::gpu);
    std::optional<ScorePerWatt> result;
    if (cpu && gpu) {
        result = ScorePerWatt{.watts = *cpu + *gpu, .basis = PowerBasis::cpuPackageAndGPU};
    } else if (cpu) {
        result = ScorePerWatt{.watts = *cpu, .basis = PowerBasis::cpuPackage};
    } else if (gpu) {
        result = ScorePerWatt{.watts = *gpu, .basis = PowerBasis::gpu};
    } else if (const auto platform = groupWatts(pass, PowerRole::platform)) {
        result = ScorePerWatt{.watts = *platform, .basis = PowerBasis::platform};
    } else if (const auto battery = groupWatts(pass, PowerRole::battery)) {
        result = ScorePerWatt{.watts = *battery, .basis = PowerBasis::battery};
    }
    if (!result || !(result->watts > 0) || !std::isfinite(result->watts)) return std::nullopt;
    result->pointsPerWatt = score / result->watts;
    return result;
}

}  // namespace tallyforge
