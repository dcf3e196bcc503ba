#pragma once

// `run ... --cards DIR`: the result cards of a headless run, the same pictures (and the same
// embedded JSON) the desktop app saves, drawn off screen so no display is needed.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"
#include "platform/expected.h"
#include "run/run_report.h"
#include "run/run_summary.h"

namespace tallyforge::cli {

class CardOutput {
public:
    // Creates DIR when missing and checks that a file can be written there, so a bad directory is
    // reported before anything runs. Shares the process's Qt application (cli/qt_application.h),
    // making it on the offscreen platform when no part has made it yet.
    // The error explains what is wrong (also: this build has no result cards).
    static Expected<std::unique_ptr<CardOutput>, std::string> prepare(const std::string& directory);
    ~CardOutput();
    CardOutput(const CardOutput&) = delete;
    CardOutput& operator=(const CardOutput&) = delete;

    struct RunResults {
        const BenchmarkRows& rows;
        const std::vector<BenchmarkID>& ids;
        const std::optional<RunSummary>& summary;
        double totalScore = 0;
        TemperatureSnapshot temperature;
        const nlohmann::ordered_json& report;  // the run's report, as --json writes it
    };
    // Writes the global card (when the run ended with a summary) and one card per benchmark of
    // the run that has an outcome. Returns the written paths, or the first error.
    Expected<std::vector<std::string>, std::string> write(const RunResults& results);

private:
    struct State;
    explicit CardOutput(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tallyforge::cli
