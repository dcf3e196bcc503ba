#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"
#include "platform/process_census.h"
#include "run/run_summary.h"

namespace tallyforge::cli {

// The runs of a soak (--repeat N): the same selection run again and again through one store,
// the process measured after each.
class RepeatTally {
public:
    RepeatTally(std::vector<BenchmarkID> ids, int plannedRuns);

    // A finished (not stopped) run: its rows and summary, and the census taken after it.
    void addRun(const BenchmarkRows& rows, const std::optional<RunSummary>& summary,
                const ProcessCensus& census);
    int runs() const { return static_cast<int>(censuses_.size()); }

    // "Run 2/10: 5/5 complete, run score 1234.56 pts in 75.3 s; fds 6, threads 4, RSS 52.3 MB"
    // for the latest run.
    std::string lastRunLine() const;

    // Whether descriptors, threads and live driver objects after every run equal those after the
    // first; true with fewer than two runs.
    bool processSteady() const;

    // Per benchmark, its ok runs' median score (index n/2 of the sorted scores, as Accuracy Mode
    // takes it), lowest, highest and spread ((highest - lowest) / median, in percent); then how
    // the process changed from run to run.
    std::string report() const;

private:
    std::vector<BenchmarkID> ids_;
    int plannedRuns_;
    std::map<BenchmarkID, std::vector<double>> scores_;
    std::map<BenchmarkID, int> notOK_;
    std::vector<std::string> runLines_;
    std::vector<ProcessCensus> censuses_;
};

}  // namespace tallyforge::cli
