/*
 * Relates a score to the mean power drawn during its pass. groupPower() sums the sources of one
 * role, basisPower() chooses which groups stand for the machine, and scorePerWatt() divides by the
 * result. CPU and GPU groups come first, then a platform zone, then a battery; the last two are
 * alternatives and are never added to the others.
 */
#include "probes/power_per_watt.h"

#include <cmath>

namespace tallyforge {

namespace {

// The summed mean power and energy of the pass's sources of `role` (through `interface` when
// given), or none when there are none or one of them has no mean power.
struct GroupPower {
    double watts = 0;
    // Starts at 0 so that the first source can be added; empty means that some source had no
    // energy figure.
    std::optional<double> joules = 0.0;
};

std::optional<GroupPower> groupPower(const std::vector<PassEnergy>& pass, PowerRole role,
                                     std::optional<PowerInterface> interface = std::nullopt) {
    std::optional<GroupPower> group;
    for (const PassEnergy& source : pass) {
        if (source.meter.role != role) continue;
        if (interface && source.meter.interface != *interface) continue;
        // One source without a mean voids the group: a sum without it would understate the draw
        // and flatter the score.
        if (!source.meanWatts) return std::nullopt;
        if (!group) group.emplace();
        group->watts += *source.meanWatts;
        // Once emptied, the energy stays empty. Sources of 10 W with 20 J and 5 W without joules
        // give 15 W and no joules.
        if (group->joules && source.joules) {
            *group->joules += *source.joules;
        } else {
            group->joules.reset();
        }
    }
    return group;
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

std::optional<BasisPower> basisPower(const std::vector<PassEnergy>& pass) {
    // RAPL and hwmon measure the same packages: one group or the other, never a mix.
    std::optional<GroupPower> cpu = groupPower(pass, PowerRole::cpuPackage, PowerInterface::powercap);
    // Also tried when a powercap package exists but has no mean power.
    if (!cpu) cpu = groupPower(pass, PowerRole::cpuPackage, PowerInterface::hwmon);
    const std::optional<GroupPower> gpu = groupPower(pass, PowerRole::gpu);
    std::optional<BasisPower> result;
    if (cpu && gpu) {
        // The energy needs both halves; the watts are given even when one is missing.
        const std::optional<double> joules =
            cpu->joules && gpu->joules ? std::optional(*cpu->joules + *gpu->joules) : std::nullopt;
        result = BasisPower{PowerBasis::cpuPackageAndGPU, cpu->watts + gpu->watts, joules};
    } else if (cpu) {
        result = BasisPower{PowerBasis::cpuPackage, cpu->watts, cpu->joules};
    } else if (gpu) {
        result = BasisPower{PowerBasis::gpu, gpu->watts, gpu->joules};
    } else if (const auto platform = groupPower(pass, PowerRole::platform)) {
        result = BasisPower{PowerBasis::platform, platform->watts, platform->joules};
    } else if (const auto battery = groupPower(pass, PowerRole::battery)) {
        result = BasisPower{PowerBasis::battery, battery->watts, battery->joules};
    }
    // Written as !(watts > 0) so that NaN is refused along with zero and negative values;
    // scorePerWatt() relies on this for its division.
    if (!result || !(result->watts > 0) || !std::isfinite(result->watts)) return std::nullopt;
    return result;
}

std::optional<ScorePerWatt> scorePerWatt(double score, const std::vector<PassEnergy>& pass) {
    if (!std::isfinite(score)) return std::nullopt;
    const std::optional<BasisPower> power = basisPower(pass);
    if (!power) return std::nullopt;
    // 1200 points at 60 W give 20 points per watt. The basis goes along because figures on
    // different bases do not compare.
    return ScorePerWatt{.pointsPerWatt = score / power->watts, .watts = power->watts, .basis = power->basis};
}

}  // namespace tallyforge
