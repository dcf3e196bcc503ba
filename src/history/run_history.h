#pragma once

// Every finished run kept. One interface over two back ends: a SQLite file (the default) and a
// PostgreSQL server for a lab; the same tables in both (docs/history.md).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_error.h"
#include "history/history_location.h"
#include "history/run_entry.h"
#include "history/run_figures.h"
#include "history/sql_connection.h"
#include "model/benchmark_id.h"
#include "platform/expected.h"

namespace tallyforge::history {

struct Options {
    // How long a write waits for another process's lock before it gives up.
    std::chrono::milliseconds timeout{5000};
    // Opened for writing: a missing SQLite file is created, an older history migrated. Without,
    // the history is only read and never changed (an older version is read as it is), and a
    // missing file, or one without the tables, is an error of kind `missing`.
    bool create = true;
    // Runs inside add()'s transaction, right before its commit (tests stop a writer there).
    std::function<void()> beforeCommit;
    // Sees each statement of a read or write before it runs (tests check the plans of the reads).
    std::function<void(std::string_view sql, std::span<const Value> parameters)> onStatement;
};

// A run as the listing shows it.
struct RunRow {
    std::int64_t runID = 0;
    std::string machineID;
    std::string hostname;
    std::string startedAt;  // "2026-12-19T05:55:00.123Z"
    std::string endedAt;
    std::string mode;
    std::string title;
    int completed = 0;
    int skipped = 0;
    int failed = 0;
    int total = 0;
    double score = 0;
    double totalScore = 0;
    double duration = 0;
    std::optional<std::string> version;
    std::string source;
};

// One benchmark's result in a run.
struct BenchmarkPoint {
    std::optional<std::string> status;  // absent: the benchmark has no outcome
    std::optional<double> score;
    std::vector<double> passScores;  // of its ok passes, in pass order
};

struct ListedRun {
    RunRow run;
    std::optional<BenchmarkPoint> benchmark;  // with RunFilter::benchmark
};

struct RunFilter {
    std::optional<std::string> machine;    // a machine id or host name; none: every machine
    std::optional<BenchmarkID> benchmark;  // only runs holding it, each with its result
};

// What a run ran under, as far as a trend marks changes: its first CPU policy's governor at the
// start, the kernel, the power source at the start and the GPU row. Each absent when not
// recorded. Read out of the stored JSON by the database, so no run's JSON is parsed here.
struct RunSetting {
    std::int64_t runID = 0;
    std::optional<std::string> governor;
    std::optional<std::string> kernel;
    std::optional<bool> acOnline;
    std::optional<bool> batteryDischarging;
    std::optional<std::string> gpu;
};

struct Added {
    std::int64_t runID = 0;
    bool alreadyThere = false;  // the same run (same key) was kept before; nothing was written
};

class RunHistory {
public:
    // Opens the history; for writing (Options::create), creating or migrating its tables as
    // needed. A history that is not Tallyforge's or comes from a newer version is refused untouched.
    static Expected<RunHistory, Error> open(const Location& location, const Options& options = {});

    // Writes the run, its machine, results, passes, notes and JSON in one transaction. A run
    // whose counts are out of range is refused (invalid). Only for a history opened for writing.
    Expected<Added, Error> add(const RunEntry& entry);
    // Newest first.
    Expected<std::vector<ListedRun>, Error> runs(const RunFilter& filter);
    // The settings of `machine`'s runs (every machine's when none), newest first as runs() lists them.
    Expected<std::vector<RunSetting>, Error> settings(const std::optional<std::string>& machine);
    // The run's JSON as the runner writes it (kept without its layout); none when there is no
    // such run.
    Expected<std::optional<std::string>, Error> document(std::int64_t runID);
    // The run's held pace, power, points per watt, percentiles and energy (run_figures.h); none
    // when there is no such run. A history of an older version, read as it is, gives them out of
    // the run's JSON, as its migration will.
    Expected<std::optional<RunFigures>, Error> figures(std::int64_t runID);
    // A run named by its number, or "last" / "previous" (the newest run of `machine` and the one
    // before it; every machine's when none). None when there is no such run.
    Expected<std::optional<std::int64_t>, Error> resolve(std::string_view reference,
                                                         const std::optional<std::string>& machine);

    // Which of two kept runs started first (the lower number when both started at once); none
    // when either is not in the history.
    Expected<std::optional<std::int64_t>, Error> earlier(std::int64_t first, std::int64_t second);

    const Location& location() const { return location_; }

private:
    RunHistory(Location location, Options options, std::unique_ptr<Connection> connection, int version)
        : location_(std::move(location)),
          options_(std::move(options)),
          connection_(std::move(connection)),
          version_(version) {}
    Error described(Error error) const;
    Expected<Added, Error> write(const RunEntry& entry);
    // The machine ids `machine` names (an id or a host name); none: every machine.
    Expected<std::optional<std::vector<std::string>>, Error> machineIDs(
        const std::optional<std::string>& machine);

    Location location_;
    Options options_;
    std::unique_ptr<Connection> connection_;
    int version_ = 0;  // of the tables as opened: a reader takes an older one as it is
};

// Whether `text` is a run reference resolve() takes: "last", "previous" or a run number.
bool isRunReference(std::string_view text);

}  // namespace tallyforge::history
