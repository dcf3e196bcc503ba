/*
 * Turns outcome statuses into text and row states, joins a measurement's value with its unit, and
 * builds the two result-less outcomes, all without shared state.
 */
#include "model/records.h"

namespace tallyforge {

std::string_view rawValue(OutcomeStatus status) {
    switch (status) {
        case OutcomeStatus::ok:
            return "ok";
        case OutcomeStatus::skipped:
            return "skipped";
        case OutcomeStatus::failed:
            return "failed";
    }
    return "";
}

std::string MeasurementLine::cardValue() const {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = unit.find_first_not_of(blanks);
    // An empty or all-blank unit gives the value alone, with no trailing space; value "12" with
    // unit " ms " gives "12 ms".
    if (first == std::string::npos) return value;
    const auto last = unit.find_last_not_of(blanks);
    return value + " " + unit.substr(first, last - first + 1);
}

BenchmarkOutcome BenchmarkOutcome::skipped(std::string reason) {
    return {OutcomeStatus::skipped, 0, {"Status", "Skipped", ""}, std::nullopt, 0, std::move(reason)};
}

BenchmarkOutcome BenchmarkOutcome::failed(std::string reason) {
    return {OutcomeStatus::failed, 0, {"Status", "Failed", ""}, std::nullopt, 0, std::move(reason)};
}

TestRunState stateAfter(OutcomeStatus status) {
    switch (status) {
        case OutcomeStatus::ok:
            return TestRunState::done;
        case OutcomeStatus::skipped:
            return TestRunState::skipped;
        case OutcomeStatus::failed:
            return TestRunState::failed;
    }
    // Reached only by a value outside the enumerators, which then counts as failed, whereas
    // rawValue gives an empty text.
    return TestRunState::failed;
}

}  // namespace tallyforge
