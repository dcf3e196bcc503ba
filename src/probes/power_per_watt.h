#pragma once

// Points per watt: a benchmark's score over the mean power the machine drew for it.

#include <optional>
#include <string_view>
#include <vector>

#include "probes/power_accumulator.h"

namespace tallyforge {

// Which sources a figure per watt was divided by.
enum class PowerBasis { cpuPackageAndGPU, cpuPackage, gpu, platform, battery };

// "CPU package + GPU", "CPU package", "GPU", "platform", "battery": said beside the figure.
std::string_view powerBasisText(PowerBasis basis);

struct ScorePerWatt {
    double pointsPerWatt = 0;
    double watts = 0;  // the mean power divided by
    PowerBasis basis = PowerBasis::cpuPackageAndGPU;
    friend bool operator==(const ScorePerWatt&, const ScorePerWatt&) = default;
};

// The power a figure per watt divides by, over one pass or one interval of it.
struct BasisPower {
    PowerBasis basis = PowerBasis::cpuPackageAndGPU;
    double watts = 0;  // the sum of the basis sources' mean power
    // Their summed energy, where every one of them has an energy figure (read the whole pass).
    std::optional<double> joules;
    friend bool operator==(const BasisPower&, const BasisPower&) = default;
};

// The sources a figure per watt divides by, chosen as scorePerWatt says below, and their power;
// absent when no group has a mean power, or it is not a finite number above zero.
std::optional<BasisPower> basisPower(const std::vector<PassEnergy>& pass);

// The score over the mean power of the CPU packages plus the GPUs; where neither has a mean
// power, over the platform zone's; else over the batteries'. A group counts only when every one
// of its sources has a mean power for the pass (half of two packages would flatter the score),
// and the CPU packages come from RAPL where all of RAPL's have one, else from hwmon (both
// measure the same packages, so they are never mixed). Absent when no group has a mean power, when it is not
// above zero, or when the score is not a finite number.
std::optional<ScorePerWatt> scorePerWatt(double score, const std::vector<PassEnergy>& pass);

}  // namespace tallyforge
