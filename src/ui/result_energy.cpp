#include "ui/result_energy.h"

#include <algorithm>
#include <cmath>

namespace tallyforge::ui {

namespace {

struct Member {
    PowerRole role;
    std::optional<PowerInterface> interface;  // any when none
};

// The groups of sources each basis may stand for: the CPU packages come from RAPL or from
// hwmon, never from both.
std::vector<std::vector<Member>> candidates(PowerBasis basis) {
    const Member rapl{PowerRole::cpuPackage, PowerInterface::powercap};
    const Member hwmon{PowerRole::cpuPackage, PowerInterface::hwmon};
    const Member gpu{PowerRole::gpu, std::nullopt};
    switch (basis) {
        case PowerBasis::cpuPackageAndGPU:
            return {{rapl, gpu}, {hwmon, gpu}};
        case PowerBasis::cpuPackage:
            return {{rapl}, {hwmon}};
        case PowerBasis::gpu:
            return {{gpu}};
        case PowerBasis::platform:
            return {{{PowerRole::platform, std::nullopt}}};
        case PowerBasis::battery:
            return {{{PowerRole::battery, std::nullopt}}};
    }
    return {};
}

bool isMember(const PassEnergy& source, const std::vector<Member>& group) {
    return std::any_of(group.begin(), group.end(), [&](const Member& member) {
        return source.meter.role == member.role &&
               (!member.interface || source.meter.interface == *member.interface);
    });
}

const PassRecord* latestOkPass(const ResultRecord& record) {
    for (auto pass = record.passes.rbegin(); pass != record.passes.rend(); ++pass) {
        if (pass->status == OutcomeStatus::ok) return &*pass;
    }
    return nullptr;
}

std::string permissionHintOf(const ResultRecord& record) {
    for (auto pass = record.passes.rbegin(); pass != record.passes.rend(); ++pass) {
        for (const PassEnergy& source : pass->energy) {
            if (source.status == PassEnergyStatus::needsPermission) return permissionHint(source.meter);
        }
    }
    return {};
}

}  // namespace

std::optional<double> basisJoules(const std::vector<PassEnergy>& pass, const ScorePerWatt& perWatt) {
    // The group whose mean powers add up to the figure's watts is the one it was divided by.
    for (const auto& group : candidates(perWatt.basis)) {
        double watts = 0;
        std::optional<double> joules = 0.0;
        bool any = false;
        bool complete = true;
        for (const PassEnergy& source : pass) {
            if (!isMember(source, group)) continue;
            any = true;
            if (!source.meanWatts) {
                complete = false;
                break;
            }
            watts += *source.meanWatts;
            if (joules && source.joules) {
                *joules += *source.joules;
            } else {
                joules.reset();
            }
        }
        if (!any || !complete) continue;
        if (std::abs(watts - perWatt.watts) <= 1e-9 * std::max(1.0, std::abs(perWatt.watts))) return joules;
    }
    return std::nullopt;
}

ResultEnergy resultEnergy(const ResultRecord& record) {
    ResultEnergy energy;
    energy.state = record.power;
    energy.perWatt = record.perWatt;
    if (record.perWatt) {
        if (const PassRecord* pass = latestOkPass(record))
            energy.joules = basisJoules(pass->energy, *record.perWatt);
    }
    if (energy.state == PowerState::needsPermission) energy.hint = permissionHintOf(record);
    return energy;
}

RunEnergy runEnergy(const std::vector<const ResultRecord*>& records) {
    RunEnergy run;
    bool basisShared = true;
    for (const ResultRecord* record : records) {
        if (record == nullptr) continue;
        const ResultEnergy energy = resultEnergy(*record);
        if (energy.state == PowerState::present) {
            run.state = PowerState::present;
        } else if (energy.state == PowerState::needsPermission && run.state == PowerState::absent) {
            run.state = PowerState::needsPermission;
            run.hint = energy.hint;
        }
        if (!energy.joules) continue;
        run.joules = run.joules.value_or(0) + *energy.joules;
        if (run.basis && *run.basis != energy.perWatt->basis) basisShared = false;
        run.basis = energy.perWatt->basis;
    }
    if (!basisShared) run.basis.reset();
    if (run.state != PowerState::needsPermission) run.hint.clear();
    return run;
}

}  // namespace tallyforge::ui
