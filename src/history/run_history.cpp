/*
 * Keeps runs in an SQL database, SQLite or PostgreSQL, and reads them back as listings, settings,
 * documents and ids. open picks the back end, prepares or checks the tables and hands over the one
 * connection that the other methods share; its dialect supplies the SQL that differs between the
 * two. add writes a run and its rows in one transaction, under the run's key, so a key already
 * kept adds no second run. The reading methods build a WHERE condition and its parameter list
 * together, and the numbers in the one must match the places in the other. Errors pass through
 * described before a caller sees them.
 */
#include "history/run_history.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include "history/postgres_connection.h"
#include "history/run_figures.h"
#include "history/schema.h"
#include "history/sql_dialect.h"
#include "history/sqlite_connection.h"
#include "history/table_rows.h"
#include "probes/system_snapshot.h"
#include "run/run_document.h"

namespace tallyforge::history {
namespace {

using json = nlohmann::json;

Value text(const std::optional<std::string>& value) {
    return value ? Value(*value) : Value();
}

Value textOr(const std::optional<std::string>& value, const char* fallback) {
    return Value(value.value_or(fallback));
}

// A number that is not finite is no measurement: NULL.
Value number(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? Value(*value) : Value();
}

// A count of the summary: a whole number a column of the listing holds (an int), else refused.
Expected<Value, Error> count(const std::optional<json>& written, const char* key) {
    // An absent count is NULL, which is neither a zero nor a reason to refuse the run.
    if (!written) return Value();
    const json& value = *written;
    constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    // The JSON library keeps 12 as unsigned, -1 as signed and 12.0 as a double, so each is checked
    // in its own type: 12 and 12.0 both give 12, while -1, 2.5 and 2147483648 are refused. The
    // unsigned test has to come first, because is_number_integer is true for unsigned values too
    // and reading a huge one as signed would wrap it.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= kMost)
            return Value(static_cast<std::int64_t>(value.get<std::uint64_t>()));
    } else if (value.is_number_integer()) {
        const auto whole = value.get<std::int64_t>();
        if (whole >= 0 && static_cast<std::uint64_t>(whole) <= kMost) return Value(whole);
    } else {
        const double number = value.get<double>();
        // The range is tested before the cast, as converting a double that its target cannot hold
        // is undefined. A NaN fails the first comparison and is refused.
        if (number >= 0 && number <= std::numeric_limits<int>::max() && std::floor(number) == number) {
            return Value(static_cast<std::int64_t>(number));
        }
    }
    return unexpected(Error{ErrorKind::invalid, std::string("its summary's \"") + key + "\" (" +
                                                    value.dump() + ") is not a count of benchmarks"});
}

Value jsonText(const std::optional<json>& value) {
    return value ? Value(value->dump()) : Value();
}

Value optionalText(const std::optional<std::string>& value) {
    return value ? Value(*value) : Value();
}

std::optional<std::string> optionalOf(const Value& value) {
    if (isNull(value)) return std::nullopt;
    return asText(value);
}

// The columns a query reads: its SELECT list, each column added once and read back through the
// place it was given, by name in the code rather than by a counted position.
class Columns {
public:
    using Column = std::size_t;
    // Returns the place the expression has in each row: 0 for the first added, 1 for the next. It
    // holds only for a query whose SELECT list is exactly list().
    Column add(const std::string& expression) {
        list_ += (list_.empty() ? "" : ", ") + expression;
        return count_++;
    }
    const std::string& list() const { return list_; }

private:
    std::string list_;
    Column count_ = 0;
};

// The runs of `machines` (none: every machine): the WHERE condition, its parameters appended to
// `parameters`. One machine's runs come in time order out of the index on (machine_id,
// started_at, run_id), without a sort.
std::string machineClause(const std::optional<std::vector<std::string>>& machines,
                          std::vector<Value>& parameters) {
    // No list and an empty list are opposites: without a filter every run matches, while a name
    // that matched no machine must match no run. The empty case also needs its own text because
    // PostgreSQL rejects "IN ()".
    if (!machines) return "1 = 1";
    if (machines->empty()) return "1 = 0";
    std::string clause = machines->size() == 1 ? "r.machine_id = " : "r.machine_id IN (";
    for (std::size_t i = 0; i < machines->size(); ++i) {
        // The placeholder's number is the size of the list after the append, so parameters already
        // there keep theirs: with $1 taken, two machines give "r.machine_id IN ($2, $3)".
        parameters.emplace_back((*machines)[i]);
        clause += (i == 0 ? "$" : ", $") + std::to_string(parameters.size());
    }
    if (machines->size() > 1) clause += ")";
    return clause;
}

// A session whose statements a test watches on their way to the back end.
class ObservedConnection final : public Connection {
public:
    ObservedConnection(std::unique_ptr<Connection> inner,
                       std::function<void(std::string_view, std::span<const Value>)> observer)
        : inner_(std::move(inner)), observer_(std::move(observer)) {}
    const SqlDialect& dialect() const override { return inner_->dialect(); }
    Expected<std::vector<Row>, Error> query(std::string_view sql,
                                            std::span<const Value> parameters) override {
        // Told before the statement runs, so one that then fails has been seen as well. beginWrite
        // goes straight to the inner session and is not reported.
        observer_(sql, parameters);
        return inner_->query(sql, parameters);
    }
    Expected<void, Error> beginWrite() override { return inner_->beginWrite(); }

private:
    std::unique_ptr<Connection> inner_;
    std::function<void(std::string_view, std::span<const Value>)> observer_;
};

}  // namespace

// Eighteen digits at most, because 999999999999999999 still fits 64 bits; resolve relies on this
// when it calls std::stoll, which throws on a number out of range. Signs and spaces are refused,
// leading zeros are not.
bool isRunReference(std::string_view text) {
    if (text == "last" || text == "previous") return true;
    return !text.empty() && text.size() <= 18 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

Expected<RunHistory, Error> RunHistory::open(const Location& location, const Options& options) {
    // There is no history to ask while opening, so a temporary one without a connection words the
    // error. That works because described reads only the location and the options.
    const auto fail = [&](Error error) {
        return RunHistory(location, options, nullptr, 0).described(std::move(error));
    };
    Expected<std::unique_ptr<Connection>, Error> connection =
        location.kind == Location::Kind::sqlite ? openSQLite(location.target, options.create, options.timeout)
                                                : openPostgreSQL(location.target, options.timeout);
    if (!connection) return unexpected(fail(connection.error()));
    // Wrapped before the tables are prepared or checked, so the queries of that step pass the
    // observer too.
    if (options.onStatement) {
        *connection = std::make_unique<ObservedConnection>(std::move(*connection), options.onStatement);
    }
    // SQLite answers "busy" at once, without waiting, where waiting could deadlock (a reader
    // that would become a writer, a journal switch while another process creates the tables);
    // trying again a moment later, within the timeout, is how such a race ends.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    for (;;) {
        // Only a writer changes the tables; a reader takes the history as it finds it.
        Expected<int, Error> prepared = kSchemaVersion;
        if (options.create) {
            if (auto done = prepareSchema(**connection); !done) prepared = unexpected(done.error());
        } else {
            // A read needs no tables: a database without them is no history yet, and a role
            // that may only read is never asked to create them.
            prepared = schemaVersion(**connection);
            if (prepared && *prepared == 0)
                prepared = unexpected(Error{ErrorKind::missing, "there is no history yet"});
        }
        if (prepared) return RunHistory(location, options, std::move(*connection), *prepared);
        // Only "locked" is worth another try; any other error ends the loop at once. The clock is
        // read after a try, so even a timeout of zero gets one.
        if (prepared.error().kind != ErrorKind::locked || std::chrono::steady_clock::now() >= deadline) {
            return unexpected(fail(prepared.error()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Puts the location and a sentence for the kind around the back end's message; the kind itself
// stays. It must be applied once per error, or the text is wrapped twice, which is why write and
// machineIDs return their errors bare and their callers describe them. For a missing history the
// message is replaced, not wrapped.
Error RunHistory::described(Error error) const {
    const std::string where = location_.shown();
    // Milliseconds rounded up to whole seconds, so that a short timeout is not shown as 0: 250
    // gives 1, 1500 gives 2 and 2000 stays 2.
    const std::string seconds = std::to_string((options_.timeout.count() + 999) / 1000);
    switch (error.kind) {
        case ErrorKind::missing:
            error.message = "there is no history at " + where + " yet";
            break;
        case ErrorKind::unopenable:
            error.message = "the history " + where + " cannot be opened: " + error.message;
            break;
        case ErrorKind::locked:
            error.message = "the history " + where + " was locked by another process for over " + seconds +
                            " s: " + error.message;
            break;
        case ErrorKind::foreign:
            error.message = where + " is not a Tallyforge history" +
                            (error.message.empty() ? std::string() : " (" + error.message + ")") +
                            "; it is left as it is";
            break;
        case ErrorKind::newer:
            error.message = "the history " + where + " " + error.message;
            break;
        case ErrorKind::full:
            error.message = "the history " + where +
                            " cannot grow (the disk is full, or refuses writes): " + error.message;
            break;
        case ErrorKind::disconnected:
            error.message = "the connection to the history " + where + " was lost: " + error.message;
            break;
        case ErrorKind::invalid:
            error.message = "the run cannot be kept in " + where + ": " + error.message;
            break;
        case ErrorKind::failed:
            error.message = "the history " + where + " failed: " + error.message;
            break;
    }
    return error;
}

Expected<Added, Error> RunHistory::add(const RunEntry& entry) {
    // The option that lets open create the tables is also the leave to write, so a history opened
    // without it refuses the run before any statement is sent.
    if (!options_.create) {
        return unexpected(described(Error{ErrorKind::failed, "it was opened for reading only"}));
    }
    auto written = write(entry);
    if (!written) return unexpected(described(written.error()));
    return written;
}

// The counts and the JSON text are checked before the transaction begins, so a run refused for
// them reaches no table. Then the machine goes in, next the run, whose insert yields the run_id,
// and last the rows that carry that id. Every failure on the way returns before the commit.
Expected<Added, Error> RunHistory::write(const RunEntry& entry) {
    Connection& db = *connection_;
    const SqlDialect& dialect = db.dialect();
    const WrittenRun document = readWrittenRun(entry.document);
    const WrittenSummary summary = document.summary.value_or(WrittenSummary{});
    Value counts[4];
    // The order of these keys fixes what counts[0] to counts[3] mean in the insert into runs
    // below.
    const std::pair<const char*, const std::optional<json>*> countKeys[] = {{"completed", &summary.completed},
                                                                            {"skipped", &summary.skipped},
                                                                            {"failed", &summary.failed},
                                                                            {"total", &summary.total}};
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        auto counted = count(*countKeys[i].second, countKeys[i].first);
        if (!counted) return unexpected(counted.error());
        counts[i] = std::move(*counted);
    }
    // Kept without its layout: the stored text is a third of the size, and document() lays it
    // out again as the runner writes it.
    std::string stored;
    try {
        // An ordered_json keeps the members in the order they were written, where a plain json
        // would sort them by name. document() can give back the runner's order only because of
        // this.
        stored = nlohmann::ordered_json::parse(entry.documentText).dump();
    } catch (const json::exception&) {
        return unexpected(Error{ErrorKind::invalid, "its JSON is not valid"});
    }
    const Value started = dialect.timeValue(entry.startedAt);
    WriteTransaction transaction(db);
    if (auto begun = transaction.begin(); !begun) return unexpected(begun.error());

    const Value machine[] = {entry.machine.id, entry.machine.hostname, entry.machine.cpuModel, started};
    // A machine already known keeps its row as it is here. Whether its name or its first run has
    // to change is settled by the two updates further down, once the run is in.
    if (auto done = db.execute("INSERT INTO machines (machine_id, hostname, cpu_model, first_run_at) "
                               "VALUES ($1, $2, $3, $4) ON CONFLICT (machine_id) DO NOTHING",
                               machine);
        !done) {
        return unexpected(done.error());
    }
    const RunFigures figures = runFigures(document);
    const std::vector<Value> runEnergy = runEnergyColumns(figures);
    // These stand in the order of the column list below, $1 to $21. A new column needs its place
    // in all three: here, in the list and among the placeholders.
    const Value run[] = {entry.key,
                         entry.machine.id,
                         started,
                         dialect.timeValue(entry.endedAt),
                         entry.mode,
                         textOr(summary.title, ""),
                         counts[0],
                         counts[1],
                         counts[2],
                         counts[3],
                         number(summary.score),
                         number(document.totalScore),
                         number(summary.duration),
                         number(summary.peakCPU),
                         number(summary.peakGPU),
                         optionalText(entry.version),
                         entry.source,
                         jsonText(document.conditions),
                         dialect.timeValue(isoMilliseconds(std::chrono::system_clock::now())),
                         runEnergy[0],
                         runEnergy[1]};
    // RETURNING yields a row only when this statement inserted one, so an empty answer means the
    // key was there already. Asking beforehand instead would leave a gap between the question and
    // the insert in which another process could write the same run.
    auto inserted = db.query(
        "INSERT INTO runs (run_key, machine_id, started_at, ended_at, mode, title, completed, skipped, "
        "failed, "
        "total, score, total_score, duration, peak_cpu, peak_gpu, program_version, source, conditions, "
        "recorded_at, energy_joules, energy_basis) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, "
        "$21) "
        "ON CONFLICT (run_key) DO NOTHING RETURNING run_id",
        run);
    if (!inserted) return unexpected(inserted.error());
    if (inserted->empty()) {
        // A run kept before is no error: its id is looked up and returned with true, and the
        // method leaves without a commit. The id is 0 if the second query does not find the key.
        const Value key[] = {entry.key};
        auto existing = db.query("SELECT run_id FROM runs WHERE run_key = $1", key);
        if (!existing) return unexpected(existing.error());
        return Added{existing->empty() ? 0 : asInteger(existing->front().at(0)), true};
    }
    const std::int64_t runID = asInteger(inserted->front().at(0));
    // A machine is named as its newest run names it (a renamed host gets its new name), and
    // its first run is the earliest kept, whichever order they were written in.
    const Value renamed[] = {machine[0], machine[1], started};
    // The run is in the table by now, but the comparison is strict, so it does not count as newer
    // than itself. With runs of 1 and 3 May kept, an import from 2 May leaves the name alone,
    // while one from 4 May may change it. An empty host name replaces nothing.
    if (auto done = db.execute("UPDATE machines SET hostname = $2 WHERE machine_id = $1 AND $2 <> '' AND "
                               "hostname <> $2 AND NOT EXISTS (SELECT 1 FROM runs r WHERE "
                               "r.machine_id = $1 AND r.started_at > $3)",
                               renamed);
        !done) {
        return unexpected(done.error());
    }
    const Value earliest[] = {machine[0], started};
    // The date only moves back: from 3 May, a run of 1 May sets it to 1 May, and one of 5 May
    // matches no row. For a machine inserted just above it equals the run's start already.
    if (auto done = db.execute(
            "UPDATE machines SET first_run_at = $2 WHERE machine_id = $1 AND first_run_at > $2", earliest);
        !done) {
        return unexpected(done.error());
    }

    const Value storedDocument[] = {runID, stored};
    if (auto done =
            db.execute("INSERT INTO run_documents (run_id, document) VALUES ($1, $2)", storedDocument);
        !done) {
        return unexpected(done.error());
    }
    std::vector<Value> machineValues;
    // Machine rows and results are numbered from 0, passes and notes from 1.
    std::int64_t position = 0;
    for (const auto& row : document.machine.value_or(std::vector<WrittenMachineRow>{})) {
        machineValues.insert(machineValues.end(),
                             {runID, position++, textOr(row.label, ""), textOr(row.value, "")});
    }
    std::vector<Value> resultValues;
    std::vector<Value> passValues;
    std::vector<Value> noteValues;
    position = 0;
    for (const auto& result : document.results.value_or(std::vector<WrittenResult>{})) {
        // runFigures made one entry for each result of this same document, so the position is a
        // valid index. It must be read before the row below counts it up.
        const std::vector<Value> resultFigures =
            resultFigureColumns(figures.results.at(static_cast<std::size_t>(position)));
        const WrittenOutcome outcome = result.outcome.value_or(WrittenOutcome{});
        const WrittenLine primary = outcome.primary.value_or(WrittenLine{});
        const WrittenLine secondary = outcome.secondary.value_or(WrittenLine{});
        const Value benchmark = text(result.idText);
        resultValues.insert(
            resultValues.end(),
            {runID, benchmark, position++, textOr(result.title, ""), textOr(result.state, ""),
             text(outcome.status), number(outcome.score), text(primary.label), text(primary.value),
             text(primary.unit), text(secondary.label), text(secondary.value), text(secondary.unit),
             number(outcome.duration), text(outcome.detail),
             result.offscreen ? Value(std::int64_t{*result.offscreen ? 1 : 0}) : Value(),
             jsonText(result.conditions)});
        // The five figure columns end the column list of results, so they follow directly on the
        // row's own 17 values. Anything appended in between would shift this row and all those
        // after it.
        resultValues.insert(resultValues.end(), resultFigures.begin(), resultFigures.end());
        std::int64_t passNumber = 0;
        for (const auto& pass : result.passes.value_or(std::vector<WrittenPass>{})) {
            // A pass that names no status is stored as "ok", and that decides whether runs() shows
            // it: only the scores of passes marked "ok" are read there.
            passValues.insert(passValues.end(), {runID, benchmark, ++passNumber, textOr(pass.status, "ok"),
                                                 number(pass.score), text(pass.primaryValue),
                                                 text(pass.primaryUnit), number(pass.testFileCachedPercent)});
        }
        std::int64_t noteNumber = 0;
        for (const auto& note : result.notes)
            noteValues.insert(noteValues.end(), {runID, benchmark, ++noteNumber, note});
    }
    const std::vector<Value> percentileValues = percentileRows(runID, figures);
    const std::vector<Value> passEnergyValues = passEnergyRows(runID, figures);
    // Each text names a table and its columns in the order the values were appended above, so the
    // two have to be changed together.
    const std::pair<const char*, const std::vector<Value>*> tables[] = {
        {"run_machine_rows (run_id, position, label, value)", &machineValues},
        {"results (run_id, benchmark_id, position, title, state, status, score, primary_label, "
         "primary_value, "
         "primary_unit, secondary_label, secondary_value, secondary_unit, duration, detail, offscreen, "
         "conditions, held_pace, power, points_per_watt, watts, power_basis)",
         &resultValues},
        {"passes (run_id, benchmark_id, pass_number, status, score, primary_value, primary_unit, "
         "test_file_cached_percent)",
         &passValues},
        {"notes (run_id, benchmark_id, note_number, note)", &noteValues},
        {kPercentileTable, &percentileValues},
        {kPassEnergyTable, &passEnergyValues},
    };
    for (const auto& [table, values] : tables) {
        if (auto done = insertAll(db, table, *values); !done) return unexpected(done.error());
    }
    // Called when every row is written and nothing is committed yet, so the hook runs with the
    // transaction still open.
    if (options_.beforeCommit) options_.beforeCommit();
    if (auto committed = transaction.commit(); !committed) return unexpected(committed.error());
    return Added{runID, false};
}

// No name gives no list, which machineClause reads as every machine; an unknown name gives an
// empty list, which it reads as no run. A name may be an id or a host name, and machines that
// share a host name are all returned.
Expected<std::optional<std::vector<std::string>>, Error> RunHistory::machineIDs(
    const std::optional<std::string>& machine) {
    using IDs = std::optional<std::vector<std::string>>;
    if (!machine) return IDs();
    const Value named[] = {*machine};
    auto rows = connection_->query(
        "SELECT machine_id FROM machines WHERE machine_id = $1 OR hostname = $1 ORDER BY machine_id", named);
    if (!rows) return unexpected(rows.error());
    std::vector<std::string> ids;
    ids.reserve(rows->size());
    for (const auto& row : *rows) ids.push_back(asText(row.at(0)));
    return IDs(std::move(ids));
}

Expected<std::vector<ListedRun>, Error> RunHistory::runs(const RunFilter& filter) {
    Connection& db = *connection_;
    const SqlDialect& dialect = db.dialect();
    auto machines = machineIDs(filter.machine);
    if (!machines) return unexpected(described(machines.error()));
    Columns columns;
    const auto runID = columns.add("r.run_id");
    const auto machineID = columns.add("r.machine_id");
    const auto hostname = columns.add("m.hostname");
    const auto startedAt = columns.add(dialect.timeText("r.started_at"));
    const auto endedAt = columns.add(dialect.timeText("r.ended_at"));
    const auto mode = columns.add("r.mode");
    const auto title = columns.add("r.title");
    const auto completed = columns.add("r.completed");
    const auto skipped = columns.add("r.skipped");
    const auto failed = columns.add("r.failed");
    const auto total = columns.add("r.total");
    const auto score = columns.add("r.score");
    const auto totalScore = columns.add("r.total_score");
    const auto duration = columns.add("r.duration");
    const auto version = columns.add("r.program_version");
    const auto source = columns.add("r.source");
    std::optional<Columns::Column> status;
    std::optional<Columns::Column> benchmarkScore;
    std::vector<Value> parameters;
    // Runs first, in the order of their index, each result found in the index that holds its
    // status and score: no sort, and none of the results' own pages read.
    std::string from = " FROM runs r JOIN machines m ON m.machine_id = r.machine_id";
    std::string where;
    if (filter.benchmark) {
        status = columns.add("res.status");
        benchmarkScore = columns.add("res.score");
        // The benchmark must be the first parameter, as both queries below write it as $1.
        // machineClause then numbers its own from $2.
        parameters.emplace_back(std::string(rawValue(*filter.benchmark)));
        // SQLite does not reorder the tables of a CROSS JOIN, which keeps runs as the outer loop.
        // The condition on run_id in the WHERE makes it an inner join all the same, so a run
        // without this benchmark is not listed.
        from += " CROSS JOIN " + dialect.throughIndex("results res", "results_by_benchmark");
        where = "res.run_id = r.run_id AND res.benchmark_id = $1 AND ";
    }
    const std::string machineCondition = machineClause(*machines, parameters);
    where += machineCondition;
    // The run_id settles the order of runs that started at the same moment. resolve sorts the same
    // way, so without a benchmark the first run listed is the one it calls "last" for the same
    // machine.
    auto rows = db.query(
        "SELECT " + columns.list() + from + " WHERE " + where + " ORDER BY r.started_at DESC, r.run_id DESC",
        parameters);
    if (!rows) return unexpected(described(rows.error()));
    std::map<std::int64_t, std::vector<double>> passScores;
    if (filter.benchmark) {
        // One query fetches the pass scores of all the listed runs, instead of one query per run.
        // It can reuse the condition and the parameters because $1 is the benchmark here too and
        // runs has the same alias, r.
        auto passes = db.query(
            "SELECT p.run_id, p.score FROM passes p JOIN runs r ON r.run_id = p.run_id "
            "WHERE p.benchmark_id = $1 AND p.status = 'ok' AND p.score IS NOT NULL AND " +
                machineCondition + " ORDER BY p.run_id, p.pass_number",
            parameters);
        if (!passes) return unexpected(described(passes.error()));
        // The rows arrive by pass number, so each run's scores are collected in pass order.
        for (const auto& row : *passes) passScores[asInteger(row.at(0))].push_back(asNumber(row.at(1)));
    }
    std::vector<ListedRun> listed;
    listed.reserve(rows->size());
    for (const auto& row : *rows) {
        ListedRun entry;
        RunRow& run = entry.run;
        run.runID = asInteger(row.at(runID));
        run.machineID = asText(row.at(machineID));
        run.hostname = asText(row.at(hostname));
        run.startedAt = readTime(row.at(startedAt));
        run.endedAt = readTime(row.at(endedAt));
        run.mode = asText(row.at(mode));
        run.title = asText(row.at(title));
        // The casts to int lose nothing on what write() stored, since count refuses anything
        // beyond an int.
        run.completed = static_cast<int>(asInteger(row.at(completed)));
        run.skipped = static_cast<int>(asInteger(row.at(skipped)));
        run.failed = static_cast<int>(asInteger(row.at(failed)));
        run.total = static_cast<int>(asInteger(row.at(total)));
        run.score = asNumber(row.at(score));
        run.totalScore = asNumber(row.at(totalScore));
        run.duration = asNumber(row.at(duration));
        run.version = optionalOf(row.at(version));
        run.source = asText(row.at(source));
        if (filter.benchmark) {
            BenchmarkPoint point;
            point.status = optionalOf(row.at(*status));
            if (!isNull(row.at(*benchmarkScore))) point.score = asNumber(row.at(*benchmarkScore));
            if (const auto found = passScores.find(run.runID); found != passScores.end()) {
                point.passScores = std::move(found->second);
            } else if (point.status == "ok" && point.score) {
                // A good result without scored passes counts as a single pass with the result's
                // own score. For any other status the list stays empty.
                point.passScores = {*point.score};
            }
            entry.benchmark = std::move(point);
        }
        listed.push_back(std::move(entry));
    }
    return listed;
}

namespace {

// Any other text means unknown, not false, so a caller can tell a run that says "no" from one that
// does not say.
std::optional<bool> truthOf(const Value& value) {
    if (isNull(value)) return std::nullopt;
    const std::string text = asText(value);
    if (text == "1" || text == "true") return true;
    if (text == "0" || text == "false") return false;
    return std::nullopt;
}

}  // namespace

Expected<std::vector<RunSetting>, Error> RunHistory::settings(const std::optional<std::string>& machine) {
    const SqlDialect& dialect = connection_->dialect();
    auto machines = machineIDs(machine);
    if (!machines) return unexpected(described(machines.error()));
    std::vector<Value> parameters;
    // The label must go in before the machines, because the subquery for the GPU below names it as
    // $1.
    parameters.emplace_back(std::string(SystemSnapshot::Labels::gpu));
    const std::string where = machineClause(*machines, parameters);
    // As text in both back ends (SQLite gives a JSON true as 1, PostgreSQL as "true").
    Columns columns;
    const auto runID = columns.add("r.run_id");
    // Only policy 0 is read, so a machine whose policies have different governors is described by
    // that one.
    const auto governor =
        columns.add(dialect.jsonMember("r.conditions", {"start", "cpu", "policies", "0", "governor"}));
    const auto kernel = columns.add(dialect.jsonMember("r.conditions", {"machine", "kernelRelease"}));
    const auto acOnline = columns.add(dialect.jsonMember("r.conditions", {"start", "power", "acOnline"}));
    const auto batteryDischarging =
        columns.add(dialect.jsonMember("r.conditions", {"start", "power", "batteryDischarging"}));
    // A subquery keeps one row per run: with a join, a run without this label would drop out and
    // one with two such rows would appear twice. LIMIT 1 is needed because PostgreSQL fails on a
    // subquery that gives more than one row where a single value is expected.
    const auto gpu = columns.add(
        "(SELECT g.value FROM run_machine_rows g WHERE g.run_id = r.run_id AND g.label = $1 LIMIT 1)");
    auto rows = connection_->query("SELECT " + columns.list() + " FROM runs r WHERE " + where +
                                       " ORDER BY r.started_at DESC, r.run_id DESC",
                                   parameters);
    if (!rows) return unexpected(described(rows.error()));
    std::vector<RunSetting> settings;
    settings.reserve(rows->size());
    for (const auto& row : *rows) {
        // The values fill RunSetting by position, so their order here has to follow the order of
        // its members.
        settings.push_back({asInteger(row.at(runID)), optionalOf(row.at(governor)),
                            optionalOf(row.at(kernel)), truthOf(row.at(acOnline)),
                            truthOf(row.at(batteryDischarging)), optionalOf(row.at(gpu))});
    }
    return settings;
}

Expected<std::optional<std::string>, Error> RunHistory::document(std::int64_t runID) {
    const Value id[] = {runID};
    auto rows = connection_->query("SELECT document FROM run_documents WHERE run_id = $1", id);
    if (!rows) return unexpected(described(rows.error()));
    // An id that is not kept is an empty answer, not an error.
    if (rows->empty()) return std::optional<std::string>();
    std::string text = asText(rows->front().at(0));
    // Parsing only reads the text, so the handler below can still pass on the stored string
    // unchanged. The replace option makes dump put a substitute character for invalid UTF-8
    // instead of throwing.
    try {
        // Laid out as the runner writes it, in the order it wrote it.
        return std::optional<std::string>(
            nlohmann::ordered_json::parse(text).dump(2, ' ', false, json::error_handler_t::replace));
    } catch (const json::exception&) {
        return std::optional<std::string>(std::move(text));  // what is there, for the reader to judge
    }
}

// "last" and "previous" are looked for among the runs of the given machine, while a number names
// one run of the whole history and the machine is not considered. A reference that leads to no run
// gives an empty answer; errors are kept for queries that fail.
Expected<std::optional<std::int64_t>, Error> RunHistory::resolve(std::string_view reference,
                                                                 const std::optional<std::string>& machine) {
    if (reference == "last" || reference == "previous") {
        auto machines = machineIDs(machine);
        if (!machines) return unexpected(described(machines.error()));
        std::vector<Value> parameters;
        const std::string where = machineClause(*machines, parameters);
        auto rows = connection_->query("SELECT r.run_id FROM runs r WHERE " + where +
                                           " ORDER BY r.started_at DESC, r.run_id DESC LIMIT 2",
                                       parameters);
        if (!rows) return unexpected(described(rows.error()));
        // The query returns at most the two newest runs. With a single run kept, "last" finds it
        // at 0 and "previous" asks for place 1, which is not there, so the answer is empty.
        const std::size_t index = reference == "last" ? 0 : 1;
        if (rows->size() <= index) return std::optional<std::int64_t>();
        return std::optional<std::int64_t>(asInteger((*rows)[index].at(0)));
    }
    // This check also guards the conversion below, since std::stoll throws on text that is no
    // number.
    if (!isRunReference(reference)) return std::optional<std::int64_t>();
    const Value id[] = {static_cast<std::int64_t>(std::stoll(std::string(reference)))};
    auto rows = connection_->query("SELECT run_id FROM runs WHERE run_id = $1", id);
    if (!rows) return unexpected(described(rows.error()));
    if (rows->empty()) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(asInteger(rows->front().at(0)));
}

Expected<std::optional<std::int64_t>, Error> RunHistory::earlier(std::int64_t first, std::int64_t second) {
    const Value ids[] = {first, second};
    auto rows = connection_->query(
        "SELECT run_id FROM runs WHERE run_id = $1 OR run_id = $2 ORDER BY started_at, run_id", ids);
    if (!rows) return unexpected(described(rows.error()));
    // Two different ids must give two rows, but the same id twice matches a single row, so one is
    // right there. Fewer means that a run is not kept, and then there is no earlier one to name.
    if (rows->size() != (first == second ? 1u : 2u)) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(asInteger(rows->front().at(0)));
}

}  // namespace tallyforge::history
