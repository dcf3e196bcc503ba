/*
 * Derives the energy figures of one result, and of a whole run, from the recorded passes.
 * resultEnergy() handles a single record, and runEnergy() calls it for each record, sums the
 * joules and merges the states and bases.
 */
#include "ui/result_energy.h"

namespace tallyforge::ui {

namespace {

// Searches from the back: for passes ok, ok, failed it returns the second. The pointer leads into
// the record and is valid only as long as its passes are unchanged.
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
    // The figure per watt divides by the pass's basis power: its sources' energy is the one shown.
    const auto power = basisPower(pass);
    // A pass measured on another basis gives no energy, so the joules never come from other
    // sources than the points per watt.
    if (!power || power->basis != perWatt.basis) return std::nullopt;
    return power->joules;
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
        // Results without joules are skipped: 500, none and 700 give 1200, and if all lack them
        // the total stays unset instead of 0.
        run.joules = run.joules.value_or(0) + *energy.joules;
        // Joules are set only when perWatt is, so it can be dereferenced here.
        if (run.basis && *run.basis != energy.perWatt->basis) basisShared = false;
        run.basis = energy.perWatt->basis;
    }
    if (!basisShared) run.basis.reset();
    // A present result may follow one that needed permission, and the hint stored by then has to
    // go.
    if (run.state != PowerState::needsPermission) run.hint.clear();
    return run;
}

}  // namespace tallyforge::ui
