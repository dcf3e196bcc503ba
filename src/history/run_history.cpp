#include "history/run_history.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

#include "history/postgres_connection.h"
#include "history/schema.h"
#include "history/sqlite_connection.h"
#include "probes/system_snapshot.h"

namespace tallyforge::history {
namespace {

using json = nlohmann::json;

const json& memberOrNull(const json& object, const char* key) {
    static const json null;
    if (!object.is_object()) return null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

Value text(const json& object, const char* key) {
    const json& value = memberOrNull(object, key);
    return value.is_string() ? Value(value.get<std::string>()) : Value();
}

Value textOr(const json& object, const char* key, const char* fallback) {
    const Value value = text(object, key);
    return isNull(value) ? Value(std::string(fallback)) : value;
}

Value number(const json& object, const char* key) {
    const json& value = memberOrNull(object, key);
    return value.is_number() && std::isfinite(value.get<double>()) ? Value(value.get<double>()) : Value();
}

Value integer(const json& object, const char* key) {
    const json& value = memberOrNull(object, key);
    return value.is_number() ? Value(static_cast<std::int64_t>(value.get<double>())) : Value();
}

Value jsonText(const json& object, const char* key) {
    const json& value = memberOrNull(object, key);
    return value.is_null() ? Value() : Value(value.dump());
}

Value optionalText(const std::optional<std::string>& value) {
    return value ? Value(*value) : Value();
}

std::optional<std::string> optionalOf(const Value& value) {
    if (isNull(value)) return std::nullopt;
    return asText(value);
}

// "INSERT INTO <table> VALUES ($1, ...), (...)" for `values`, split into rows as wide as the
// table's column list. The text is made of this program's own words and numbers only.
std::string insertRows(std::string_view table, const std::vector<Value>& values) {
    const auto open = table.find('(');
    const auto columns = static_cast<std::size_t>(std::count(
                             table.begin() + static_cast<std::ptrdiff_t>(open), table.end(), ',')) +
                         1;
    std::string sql = "INSERT INTO " + std::string(table) + " VALUES ";
    for (std::size_t i = 0; i < values.size(); ++i) {
        sql.append(i == 0 ? "(" : (i % columns == 0 ? "), (" : ", "));
        sql += '$';
        sql += std::to_string(i + 1);
    }
    sql += ')';
    return sql;
}

// Which machine's runs, named by id or host name: the WHERE condition, its parameter appended to
// `parameters`. A plain IN keeps the runs' index on (machine_id, started_at) usable, so one
// machine's runs come in time order without a sort.
std::string machineClause(const std::optional<std::string>& machine, std::vector<Value>& parameters) {
    if (!machine) return "1 = 1";
    parameters.emplace_back(*machine);
    std::string number = "$";
    number += std::to_string(parameters.size());
    return "r.machine_id IN (SELECT machine_id FROM machines WHERE machine_id = " + number +
           " OR hostname = " + number + ")";
}

}  // namespace

bool isRunReference(std::string_view text) {
    if (text == "last" || text == "previous") return true;
    return !text.empty() && text.size() <= 18 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

Expected<RunHistory, Error> RunHistory::open(const Location& location, const Options& options) {
    const auto fail = [&](Error error) {
        return RunHistory(location, options, nullptr).described(std::move(error));
    };
    Expected<std::unique_ptr<Connection>, Error> connection =
        location.kind == Location::Kind::sqlite ? openSQLite(location.target, options.create, options.timeout)
                                                : openPostgreSQL(location.target, options.timeout);
    if (!connection) return unexpected(fail(connection.error()));
    if (!options.create) {
        // A read needs no tables: a database without them lists nothing, and a role that may
        // only read is never asked to create them.
        auto found = schemaVersion(**connection);
        if (found && *found == 0)
            return unexpected(fail(Error{ErrorKind::missing, "there is no history yet"}));
    }
    // SQLite answers "busy" at once, without waiting, where waiting could deadlock (a reader
    // that would become a writer, a journal switch while another process creates the tables);
    // trying again a moment later, within the timeout, is how such a race ends.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    for (;;) {
        auto prepared = prepareSchema(**connection, location.shown());
        if (prepared) break;
        if (prepared.error().kind != ErrorKind::locked || std::chrono::steady_clock::now() >= deadline) {
            return unexpected(fail(prepared.error()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return RunHistory(location, options, std::move(*connection));
}

Error RunHistory::described(Error error) const {
    const std::string where = location_.shown();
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
            error.message = where + " is not a Tallyforge history; it is left as it is";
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
            break;
        case ErrorKind::failed:
            error.message = "the history " + where + " failed: " + error.message;
            break;
    }
    return error;
}

Expected<Added, Error> RunHistory::add(const RunEntry& entry) {
    auto written = write(entry);
    if (!written) return unexpected(described(written.error()));
    return written;
}

Expected<Added, Error> RunHistory::write(const RunEntry& entry) {
    Connection& db = *connection_;
    const json& document = entry.document;
    const json& summary = memberOrNull(document, "summary");
    WriteTransaction transaction(db);
    if (auto begun = transaction.begin(); !begun) return unexpected(begun.error());

    const Value machine[] = {entry.machine.id, entry.machine.hostname, entry.machine.cpuModel,
                             entry.startedAt};
    if (auto done = db.execute("INSERT INTO machines (machine_id, hostname, cpu_model, first_run_at) "
                               "VALUES ($1, $2, $3, $4) ON CONFLICT (machine_id) DO NOTHING",
                               machine);
        !done) {
        return unexpected(done.error());
    }
    const Value run[] = {entry.key,
                         entry.machine.id,
                         entry.startedAt,
                         entry.endedAt,
                         entry.mode,
                         textOr(summary, "title", ""),
                         integer(summary, "completed"),
                         integer(summary, "skipped"),
                         integer(summary, "failed"),
                         integer(summary, "total"),
                         number(summary, "score"),
                         isNull(number(document, "totalScore")) ? Value(0.0) : number(document, "totalScore"),
                         number(summary, "duration"),
                         number(summary, "peakCPU"),
                         number(summary, "peakGPU"),
                         optionalText(entry.version),
                         entry.source,
                         jsonText(document, "conditions"),
                         isoMilliseconds(std::chrono::system_clock::now())};
    auto inserted = db.query(
        "INSERT INTO runs (run_key, machine_id, started_at, ended_at, mode, title, completed, skipped, "
        "failed, "
        "total, score, total_score, duration, peak_cpu, peak_gpu, program_version, source, conditions, "
        "recorded_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19) "
        "ON CONFLICT (run_key) DO NOTHING RETURNING run_id",
        run);
    if (!inserted) return unexpected(inserted.error());
    if (inserted->empty()) {
        const Value key[] = {entry.key};
        auto existing = db.query("SELECT run_id FROM runs WHERE run_key = $1", key);
        if (!existing) return unexpected(existing.error());
        return Added{existing->empty() ? 0 : asInteger(existing->front().at(0)), true};
    }
    const std::int64_t runID = asInteger(inserted->front().at(0));

    const Value stored[] = {runID, entry.documentText};
    if (auto done = db.execute("INSERT INTO run_documents (run_id, document) VALUES ($1, $2)", stored);
        !done) {
        return unexpected(done.error());
    }
    // Every row of a table in one statement: a run is a handful of round trips to a server, not
    // one per pass.
    std::vector<Value> machineValues;
    const json& machineRows = memberOrNull(document, "machine");
    std::int64_t position = 0;
    for (const auto& row : machineRows.is_array() ? machineRows : json::array()) {
        machineValues.insert(machineValues.end(),
                             {runID, position++, textOr(row, "label", ""), textOr(row, "value", "")});
    }
    std::vector<Value> resultValues;
    std::vector<Value> passValues;
    std::vector<Value> noteValues;
    position = 0;
    for (const auto& result : memberOrNull(document, "results")) {
        const json& outcome = memberOrNull(result, "outcome");
        const json& primary = memberOrNull(outcome, "primary");
        const json& secondary = memberOrNull(outcome, "secondary");
        const json& offscreen = memberOrNull(result, "offscreen");
        const Value benchmark = text(result, "id");
        resultValues.insert(
            resultValues.end(),
            {runID, benchmark, position++, textOr(result, "title", ""), textOr(result, "state", ""),
             text(outcome, "status"), number(outcome, "score"), text(primary, "label"),
             text(primary, "value"), text(primary, "unit"), text(secondary, "label"),
             text(secondary, "value"), text(secondary, "unit"), number(outcome, "duration"),
             text(outcome, "detail"),
             offscreen.is_boolean() ? Value(std::int64_t{offscreen.get<bool>() ? 1 : 0}) : Value(),
             jsonText(result, "conditions")});
        const json& passes = memberOrNull(result, "passes");
        std::int64_t passNumber = 0;
        for (const auto& pass : passes.is_array() ? passes : json::array()) {
            passValues.insert(passValues.end(),
                              {runID, benchmark, ++passNumber, textOr(pass, "status", "ok"),
                               isNull(number(pass, "score")) ? Value(0.0) : number(pass, "score"),
                               text(pass, "primaryValue"), text(pass, "primaryUnit"),
                               number(pass, "testFileCachedPercent")});
        }
        const json& notes = memberOrNull(result, "notes");
        std::int64_t noteNumber = 0;
        for (const auto& note : notes.is_array() ? notes : json::array()) {
            if (note.is_string())
                noteValues.insert(noteValues.end(),
                                  {runID, benchmark, ++noteNumber, note.get<std::string>()});
        }
    }
    const std::pair<const char*, const std::vector<Value>*> tables[] = {
        {"run_machine_rows (run_id, position, label, value)", &machineValues},
        {"results (run_id, benchmark_id, position, title, state, status, score, primary_label, "
         "primary_value, "
         "primary_unit, secondary_label, secondary_value, secondary_unit, duration, detail, offscreen, "
         "conditions)",
         &resultValues},
        {"passes (run_id, benchmark_id, pass_number, status, score, primary_value, primary_unit, "
         "test_file_cached_percent)",
         &passValues},
        {"notes (run_id, benchmark_id, note_number, note)", &noteValues},
    };
    for (const auto& [table, values] : tables) {
        if (values->empty()) continue;
        if (auto done = db.execute(insertRows(table, *values), *values); !done)
            return unexpected(done.error());
    }
    if (options_.beforeCommit) options_.beforeCommit();
    if (auto committed = transaction.commit(); !committed) return unexpected(committed.error());
    return Added{runID, false};
}

Expected<std::vector<ListedRun>, Error> RunHistory::runs(const RunFilter& filter) {
    Connection& db = *connection_;
    const Dialect dialect = db.dialect();
    std::string sql = "SELECT r.run_id, r.machine_id, m.hostname, " + timeColumn(dialect, "r.started_at") +
                      ", " + timeColumn(dialect, "r.ended_at") +
                      ", r.mode, r.title, r.completed, r.skipped, r.failed, r.total, r.score, r.total_score, "
                      "r.duration, r.program_version, r.source";
    if (filter.benchmark) sql += ", res.status, res.score";
    sql += " FROM runs r JOIN machines m ON m.machine_id = r.machine_id";
    std::vector<Value> parameters;
    if (filter.benchmark) {
        parameters.emplace_back(std::string(rawValue(*filter.benchmark)));
        sql += " JOIN results res ON res.run_id = r.run_id AND res.benchmark_id = $1";
    }
    const std::string where = machineClause(filter.machine, parameters);
    sql += " WHERE " + where + " ORDER BY r.started_at DESC, r.run_id DESC";

    auto rows = db.query(sql, parameters);
    if (!rows) return unexpected(described(rows.error()));
    std::map<std::int64_t, std::vector<double>> passScores;
    if (filter.benchmark) {
        auto passes = db.query(
            "SELECT p.run_id, p.score FROM passes p JOIN runs r ON r.run_id = p.run_id "
            "WHERE p.benchmark_id = $1 AND p.status = 'ok' AND " +
                where + " ORDER BY p.run_id, p.pass_number",
            parameters);
        if (!passes) return unexpected(described(passes.error()));
        for (const auto& row : *passes) passScores[asInteger(row[0])].push_back(asNumber(row[1]));
    }
    std::vector<ListedRun> listed;
    listed.reserve(rows->size());
    for (const auto& row : *rows) {
        ListedRun entry;
        RunRow& run = entry.run;
        run.runID = asInteger(row[0]);
        run.machineID = asText(row[1]);
        run.hostname = asText(row[2]);
        run.startedAt = asText(row[3]);
        run.endedAt = asText(row[4]);
        run.mode = asText(row[5]);
        run.title = asText(row[6]);
        run.completed = static_cast<int>(asInteger(row[7]));
        run.skipped = static_cast<int>(asInteger(row[8]));
        run.failed = static_cast<int>(asInteger(row[9]));
        run.total = static_cast<int>(asInteger(row[10]));
        run.score = asNumber(row[11]);
        run.totalScore = asNumber(row[12]);
        run.duration = asNumber(row[13]);
        run.version = optionalOf(row[14]);
        run.source = asText(row[15]);
        if (filter.benchmark) {
            BenchmarkPoint point;
            point.status = optionalOf(row[16]);
            if (!isNull(row[17])) point.score = asNumber(row[17]);
            if (const auto found = passScores.find(run.runID); found != passScores.end()) {
                point.passScores = std::move(found->second);
            } else if (point.status == "ok" && point.score) {
                point.passScores = {*point.score};
            }
            entry.benchmark = std::move(point);
        }
        listed.push_back(std::move(entry));
    }
    return listed;
}

namespace {

// One member of a JSON column, by its path; as text in both dialects (SQLite gives a JSON true
// as 1, PostgreSQL as "true").
std::string jsonMember(Dialect dialect, const char* column, const char* sqlitePath,
                       const char* postgresPath) {
    if (dialect == Dialect::sqlite) return std::string("json_extract(") + column + ", '" + sqlitePath + "')";
    return std::string("(") + column + "::jsonb #>> '" + postgresPath + "')";
}

std::optional<bool> truthOf(const Value& value) {
    if (isNull(value)) return std::nullopt;
    const std::string text = asText(value);
    if (text == "1" || text == "true") return true;
    if (text == "0" || text == "false") return false;
    return std::nullopt;
}

}  // namespace

Expected<std::vector<RunSetting>, Error> RunHistory::settings(const std::optional<std::string>& machine) {
    Connection& db = *connection_;
    const Dialect dialect = db.dialect();
    std::vector<Value> parameters;
    parameters.emplace_back(std::string(SystemSnapshot::Labels::gpu));
    const std::string where = machineClause(machine, parameters);
    const std::string sql =
        "SELECT r.run_id, " +
        jsonMember(dialect, "r.conditions", "$.start.cpu.policies[0].governor",
                   "{start,cpu,policies,0,governor}") +
        ", " + jsonMember(dialect, "r.conditions", "$.machine.kernelRelease", "{machine,kernelRelease}") +
        ", " + jsonMember(dialect, "r.conditions", "$.start.power.acOnline", "{start,power,acOnline}") +
        ", " +
        jsonMember(dialect, "r.conditions", "$.start.power.batteryDischarging",
                   "{start,power,batteryDischarging}") +
        ", (SELECT g.value FROM run_machine_rows g WHERE g.run_id = r.run_id AND g.label = $1 LIMIT 1)"
        " FROM runs r WHERE " +
        where + " ORDER BY r.started_at DESC, r.run_id DESC";
    auto rows = db.query(sql, parameters);
    if (!rows) return unexpected(described(rows.error()));
    std::vector<RunSetting> settings;
    settings.reserve(rows->size());
    for (const auto& row : *rows) {
        settings.push_back({asInteger(row[0]), optionalOf(row[1]), optionalOf(row[2]), truthOf(row[3]),
                            truthOf(row[4]), optionalOf(row[5])});
    }
    return settings;
}

Expected<std::optional<std::string>, Error> RunHistory::document(std::int64_t runID) {
    const Value id[] = {runID};
    auto rows = connection_->query("SELECT document FROM run_documents WHERE run_id = $1", id);
    if (!rows) return unexpected(described(rows.error()));
    if (rows->empty()) return std::optional<std::string>();
    return std::optional<std::string>(asText(rows->front().at(0)));
}

Expected<std::optional<std::int64_t>, Error> RunHistory::resolve(std::string_view reference,
                                                                 const std::optional<std::string>& machine) {
    if (reference == "last" || reference == "previous") {
        std::vector<Value> parameters;
        const std::string where = machineClause(machine, parameters);
        auto rows = connection_->query("SELECT r.run_id FROM runs r WHERE " + where +
                                           " ORDER BY r.started_at DESC, r.run_id DESC LIMIT 2",
                                       parameters);
        if (!rows) return unexpected(described(rows.error()));
        const std::size_t index = reference == "last" ? 0 : 1;
        if (rows->size() <= index) return std::optional<std::int64_t>();
        return std::optional<std::int64_t>(asInteger((*rows)[index].at(0)));
    }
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
    if (rows->size() != (first == second ? 1u : 2u)) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(asInteger(rows->front().at(0)));
}

}  // namespace tallyforge::history
