#pragma once

// The energy figures a result's details and the run summary show, drawn from the records the
// recorder keeps beside the outcomes.
#include <optional>
#include <string>
#include <vector>

#include "probes/power_per_watt.h"
#include "run/run_conditions.h"

namespace tallyforge::ui {

struct ResultEnergy {
    PowerState state = PowerState::absent;
    // Over the latest ok pass: the energy of the sources the figure per watt divides by (absent
    // where one of them was read over part of the pass only), and that figure, whose watts are
    // the mean power.
    std::optional<double> joules;
    std::optional<ScorePerWatt> perWatt;
    // How to let this user read the first source that needed permission; empty otherwise.
    std::string hint;
    bool operator==(const ResultEnergy&) const = default;
};

ResultEnergy resultEnergy(const ResultRecord& record);

// The energy of the basis sources of `pass` that make up `perWatt`'s watts; absent when one of
// them has no energy figure or none of them matches.
std::optional<double> basisJoules(const std::vector<PassEnergy>& pass, const ScorePerWatt& perWatt);

struct RunEnergy {
    // Present when any result's sources were read, else "needs permission" when any result's
    // needed it.
    PowerState state = PowerState::absent;
    std::optional<double> joules;     // the results' energies added up; absent when none has one
    std::optional<PowerBasis> basis;  // when every result with an energy shares it
    std::string hint;
    bool operator==(const RunEnergy&) const = default;
};

// Over the records of the run's benchmarks (null entries, benchmarks without a record, skipped).
RunEnergy runEnergy(const std::vector<const ResultRecord*>& records);

}  // namespace tallyforge::ui
