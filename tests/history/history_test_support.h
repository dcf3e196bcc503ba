#pragma once

// Runs to write, temporary places to write them, and the two back ends the history tests run
// against: a SQLite file in a temporary directory, and a database of its own on the PostgreSQL
// server that TALLYFORGE_TEST_POSTGRESQL names (scripts/test starts one).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/run_history.h"
#include "history/sql_connection.h"
#include "model/benchmark_id.h"
#include "scoped_environment.h"

namespace tallyforge::testing {

// A directory removed with everything in it when the object dies.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct SampleRun {
    int number = 1;  // makes the run's id, times and scores its own
    std::string machineID = "0123456789abcdef";
    std::string hostname = "bench-1";
    std::vector<BenchmarkID> ids = {BenchmarkID::cpuInteger, BenchmarkID::memoryStream};
    bool accuracy = false;
    bool withRunFacts = true;  // false: a file written before runs were kept
    // The settings a trend marks; each recorded only when given.
    std::optional<std::string> governor;
    std::optional<bool> acOnline;
    std::optional<std::string> gpu;
    std::string kernel = "6.1.0";
    // Its start: `number` hours after this (a moment in 2027 unless given).
    std::chrono::seconds epoch{1'800'000'000};
};

// The run JSON the runner writes for `run`: its report with passes, conditions and notes.
std::string sampleRunText(const SampleRun& run);
history::RunEntry sampleEntry(const SampleRun& run, const std::string& source = "cli");

// A history back end under test. Each instance owns one empty history.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string name() const = 0;
    virtual history::Location location() const = 0;
    // A location that cannot be opened at all.
    virtual history::Location unopenableLocation() const = 0;
    // Another session holding the history's write lock until the returned object dies.
    virtual std::shared_ptr<void> holdWriteLock() = 0;
    // Makes the (empty) history another program's: one table of its own named "runs".
    virtual void makeForeign() = 0;
    // A direct session for checks and changes.
    virtual std::unique_ptr<history::Connection> connect() = 0;
    // Where rescue files go for this back end.
    virtual std::filesystem::path rescueDirectory() const = 0;
    // PostgreSQL's tests are skipped only when no server is given.
    static std::unique_ptr<Backend> make(const std::string& name, const TemporaryDirectory& directory);
    static bool available(const std::string& name);
};

// The number of runs in the history, read through a fresh session.
std::int64_t runCount(Backend& backend);

// The rescue files now in `directory`.
std::vector<std::filesystem::path> rescueFiles(const std::filesystem::path& directory);

std::string readFile(const std::filesystem::path& file);

}  // namespace tallyforge::testing
