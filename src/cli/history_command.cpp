/*
 * Lists the runs kept in the history, shows one of them, or imports run files into it. The
 * arguments are parsed into HistoryArguments, whose verb picks one of three handlers; each writes
 * results to `out`, errors to `err`, and returns the exit status. Showing a run starts from its
 * stored JSON text, which is printed as it is, reduced to its timelines, or read back into the row
 * types that the shared report functions print. Importing handles its files one by one, so a bad
 * file does not stop the ones after it.
 */
#include "cli/history_command.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/exit_codes.h"
#include "cli/history_option.h"
#include "cli/kept_runs.h"
#include "cli/output_paths.h"
#include "cli/printable.h"
#include "cli/timeline_text.h"
#include "history/run_history.h"
#include "model/text_rules.h"
#include "run/accuracy.h"
#include "run/condition_notes.h"
#include "run/run_document.h"
#include "run/run_timelines.h"
#include "run/timeline_csv.h"

namespace tallyforge::cli {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// What parse() found. The options that belong to one verb stay at their defaults under the others,
// because parse() refuses them there.
struct HistoryArguments {
    enum class Verb { list, show, import } verb = Verb::list;
    std::optional<std::string> machine;  // an id or host name; "all"
    std::optional<BenchmarkID> benchmark;
    bool json = false;
    std::optional<std::string> history;
    std::vector<std::string> operands;  // the run of show, the files of import
    // show: print the timelines (of one benchmark when named), write them as CSV ("-": out).
    bool timeline = false;
    std::optional<BenchmarkID> timelineOf;
    std::optional<std::string> csv;
};

// Only the first word can choose the verb; without "show" or "import" there, the command lists.
// Checks that depend on several arguments wait until after the loop, since options and operands
// may come in any order.
Expected<HistoryArguments, std::string> parse(const std::vector<std::string>& arguments) {
    HistoryArguments parsed;
    std::size_t i = 0;
    if (!arguments.empty() && arguments[0] == "show") {
        parsed.verb = HistoryArguments::Verb::show;
        i = 1;
    } else if (!arguments.empty() && arguments[0] == "import") {
        parsed.verb = HistoryArguments::Verb::import;
        i = 1;
    }
    // Reads both "--machine=all" and "--machine all". The second form advances `at` onto the
    // value, so the loop's own step then passes it.
    const auto value = [&](const std::string& option, std::size_t& at) -> Expected<std::string, std::string> {
        const std::string& argument = arguments[at];
        if (argument.size() > option.size() && argument.compare(0, option.size() + 1, option + "=") == 0) {
            return argument.substr(option.size() + 1);
        }
        if (at + 1 >= arguments.size() || arguments[at + 1].empty()) {
            return unexpected(option + " needs a value");
        }
        // The word is taken even when it starts with a dash, which is what lets "--csv -" name the
        // output stream.
        return arguments[++at];
    };
    // Matching the name alone or with "=" keeps a longer word such as "--csvx" from passing as
    // "--csv".
    const auto is = [](const std::string& argument, const std::string& option) {
        return argument == option || argument.rfind(option + "=", 0) == 0;
    };
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool list = parsed.verb == HistoryArguments::Verb::list;
        const bool show = parsed.verb == HistoryArguments::Verb::show;
        // For import this test fails and "--json" ends in the unknown-option branch. The `list &&`
        // and `show &&` tests below turn away options of another verb in the same way.
        if (argument == "--json" && parsed.verb != HistoryArguments::Verb::import) {
            parsed.json = true;
        } else if (isHistoryOption(argument)) {
            auto given = historyOptionValue(arguments, i);
            if (!given) return unexpected(given.error());
            parsed.history = *given;
        } else if (list && is(argument, "--machine")) {
            auto given = value("--machine", i);
            if (!given) return unexpected(std::string("--machine needs a machine id, a host name or all"));
            parsed.machine = *given;
        } else if (list && is(argument, "--benchmark")) {
            auto given = value("--benchmark", i);
            // A missing value and an unknown id both end in the message below, which lists the
            // valid ids; a missing one is quoted as ''.
            const auto id = given ? benchmarkIDFromRawValue(*given) : std::nullopt;
            if (!id) {
                return unexpected("--benchmark needs a benchmark id (" + validIDsText() + "), not '" +
                                  printable(given ? *given : "") + "'");
            }
            parsed.benchmark = id;
        } else if (show && is(argument, "--timeline")) {
            parsed.timeline = true;
            // The benchmark is optional: a following word that names one is it, else the run.
            std::optional<std::string> named;
            // In "show --timeline last" the word "last" is no benchmark id, so it is left for the
            // loop to take as the run. After "=" there is no such doubt, and a word that is no id
            // is an error.
            if (argument != "--timeline") {
                named = argument.substr(std::string("--timeline=").size());
            } else if (i + 1 < arguments.size() && benchmarkIDFromRawValue(arguments[i + 1])) {
                named = arguments[++i];
            }
            if (named) {
                parsed.timelineOf = benchmarkIDFromRawValue(*named);
                if (!parsed.timelineOf) {
                    return unexpected("--timeline takes a benchmark id (" + validIDsText() + "), not '" +
                                      printable(*named) + "'");
                }
            }
        } else if (show && is(argument, "--csv")) {
            auto given = value("--csv", i);
            if (!given) return unexpected(std::string("--csv needs a file name (or -)"));
            parsed.csv = *given;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not come here; under show and import it is an operand.
            return unexpected("unknown option '" + printable(argument) + "' for history");
        } else if (list) {
            // Listing takes no operands, so a mistyped verb such as "shwo" ends here.
            return unexpected("unknown history command '" + printable(argument) + "' (show, import)");
        } else {
            parsed.operands.push_back(argument);
        }
    }
    if (parsed.verb == HistoryArguments::Verb::show && parsed.operands.size() != 1) {
        return unexpected(std::string("history show needs one run: a number, last or previous"));
    }
    // --timeline and --csv may be combined with each other; --json prints the whole stored run, so
    // it excludes both.
    if (parsed.json && (parsed.timeline || parsed.csv)) {
        return unexpected(std::string("history show takes --json or --timeline/--csv, not both"));
    }
    if (parsed.verb == HistoryArguments::Verb::import && parsed.operands.empty()) {
        return unexpected(std::string("history import needs at least one run JSON file or result card"));
    }
    return parsed;
}

// "2026-12-19 05:55:00Z" from the stored "2026-12-19T05:55:00.123Z".
std::string shortTime(const std::string& iso) {
    // Text too short to hold a date and a time to the second, such as an empty one, is returned
    // unchanged; substr(11, 8) would throw on fewer than 11 characters.
    if (iso.size() < 19) return iso;
    return iso.substr(0, 10) + " " + iso.substr(11, 8) + "Z";
}

// The host name when the run has one, else the machine id.
std::string machineText(const history::RunRow& run) {
    return run.hostname.empty() ? run.machineID : run.hostname;
}

// "-" stands for a benchmark without a score, or one whose passes give no spread.
std::string spreadText(const history::BenchmarkPoint& point) {
    const auto spread = point.score ? passSpreadPercent(point.passScores, *point.score) : std::nullopt;
    return spread ? BenchmarkRunner::format(*spread, 1) + " %" : "-";
}

ojson listingJSON(const std::vector<history::ListedRun>& runs, const std::optional<BenchmarkID>& benchmark) {
    // An array from the start, so a listing without runs prints [] and not null.
    ojson list = ojson::array();
    for (const auto& entry : runs) {
        const auto& run = entry.run;
        ojson item = {{"run", run.runID},
                      {"machineID", run.machineID},
                      {"hostname", run.hostname},
                      {"startedAt", run.startedAt},
                      {"endedAt", run.endedAt},
                      {"mode", run.mode},
                      {"title", run.title},
                      {"completed", run.completed},
                      {"skipped", run.skipped},
                      {"failed", run.failed},
                      {"total", run.total},
                      {"score", run.score},
                      {"totalScore", run.totalScore},
                      {"duration", run.duration},
                      {"version", run.version ? ojson(*run.version) : ojson(nullptr)},
                      {"source", run.source}};
        // The "benchmark" member appears only when one was asked for and this run has a point for
        // it. Inside it, a missing status or score is null.
        if (benchmark && entry.benchmark) {
            const auto& point = *entry.benchmark;
            item["benchmark"] = {{"id", std::string(rawValue(*benchmark))},
                                 {"status", point.status ? ojson(*point.status) : ojson(nullptr)},
                                 {"score", point.score ? ojson(*point.score) : ojson(nullptr)},
                                 {"passes", point.passScores}};
        }
        list.push_back(std::move(item));
    }
    return list;
}

// With a benchmark named, the columns describe its point in each run; otherwise they describe the
// run as a whole. Both row layouts below must keep the cell order of their headings.
std::string listingText(const std::vector<history::ListedRun>& runs,
                        const std::optional<BenchmarkID>& benchmark) {
    std::vector<std::vector<std::string>> table;
    if (benchmark) {
        table.push_back({"RUN", "STARTED", "MACHINE", "MODE", "STATUS", "SCORE", "PASSES", "SPREAD"});
    } else {
        table.push_back({"RUN", "STARTED", "MACHINE", "MODE", "RUN SCORE", "DONE", "VERSION", "TITLE"});
    }
    for (const auto& entry : runs) {
        const auto& run = entry.run;
        if (benchmark) {
            // Read without a check: when `benchmark` is set, each entry passed in must hold a
            // point.
            const auto& point = *entry.benchmark;
            table.push_back({std::to_string(run.runID), shortTime(run.startedAt), machineText(run), run.mode,
                             point.status.value_or("-"), point.score ? scoreText(*point.score) : "-",
                             std::to_string(point.passScores.size()), spreadText(point)});
        } else {
            table.push_back({std::to_string(run.runID), shortTime(run.startedAt), machineText(run), run.mode,
                             scoreText(run.score),
                             std::to_string(run.completed) + "/" + std::to_string(run.total),
                             run.version.value_or("-"), run.title});
        }
    }
    return alignedTable(table);
}

// A history that does not exist yet counts as an empty one and succeeds; other errors in opening
// or reading it return kFailed.
int list(const HistoryArguments& arguments, std::ostream& out, std::ostream& err) {
    history::RunFilter filter;
    filter.benchmark = arguments.benchmark;
    // Three cases: no --machine limits the list to this machine, "all" leaves the filter unset,
    // and anything else is passed on as the id or host name to match. This machine's identity is
    // looked up only in the first case, so the other two do not depend on it.
    if (!arguments.machine) {
        auto machine = thisMachine();
        if (!machine) {
            err << "tallyforge-cli: " << printable(machine.error()) << "\n";
            return kFailed;
        }
        filter.machine = *machine;
    } else if (*arguments.machine != "all") {
        filter.machine = arguments.machine;
    }
    auto history = openHistory(arguments.history, false);
    std::vector<history::ListedRun> runs;
    if (history) {
        auto listed = history->runs(filter);
        if (!listed) {
            err << "tallyforge-cli: " << printable(listed.error().message) << "\n";
            return kFailed;
        }
        runs = std::move(*listed);
    } else if (history.error().kind != history::ErrorKind::missing) {
        err << "tallyforge-cli: " << printable(history.error().message) << "\n";
        return kFailed;
    }
    // JSON is tested before the empty case, so a script gets [] and never the sentence below.
    if (arguments.json) {
        out << listingJSON(runs, arguments.benchmark).dump(2, ' ', false, ojson::error_handler_t::replace)
            << "\n";
    } else if (runs.empty()) {
        // Builds sentences such as "No runs of this machine in the history yet."; with "all" the
        // machine part drops out.
        const std::string whose = !arguments.machine            ? " of this machine"
                                  : *arguments.machine == "all" ? ""
                                                                : " of " + printable(*arguments.machine);
        out << "No runs" << whose
            << (arguments.benchmark ? " with " + std::string(rawValue(*arguments.benchmark)) : "")
            << " in the history yet.\n";
    } else {
        out << listingText(runs, arguments.benchmark);
    }
    out.flush();
    return kSucceeded;
}

// A count as the summary wrote it; a stored run's counts were checked when it was kept.
int countValue(const std::optional<json>& written) {
    if (!written) return 0;
    // The value must be a JSON number, because get<double> throws on other types.
    const double value = written->get<double>();
    // Converting a double outside int's range is undefined behaviour, so such a count becomes 0. A
    // fraction is cut off: 3.9 gives 3.
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()
               ? static_cast<int>(value)
               : 0;
}

MeasurementLine lineOf(const WrittenLine& line) {
    return {line.label.value_or(""), line.value.value_or(""), line.unit.value_or("")};
}

// The run as the runner printed it at its end: the outcome table, the notes and the summary.
std::string runText(std::int64_t runID, const WrittenRun& document,
                    const std::vector<ResultTimeline>& timelines) {
    // `ids` keeps the order of the stored results and so sets the order of the table; the maps
    // only look up by id.
    BenchmarkRows rows;
    std::vector<BenchmarkID> ids;
    bool offscreen = false;
    PassScores passes;
    HeldPaces paces;
    std::string notes;
    for (const auto& result : document.results.value_or(std::vector<WrittenResult>{})) {
        // Rows, passes and held paces are all keyed by id, so a result without one has no place in
        // the table.
        if (!result.id) continue;
        const BenchmarkID id = *result.id;
        ids.push_back(id);
        BenchmarkRowState row;
        if (result.outcome) {
            const WrittenOutcome& written = *result.outcome;
            BenchmarkOutcome o;
            // A missing status, or one other than "ok" and "skipped", is shown as failed.
            const std::string status = written.status.value_or("failed");
            o.status = status == "ok"
                           ? OutcomeStatus::ok
                           : (status == "skipped" ? OutcomeStatus::skipped : OutcomeStatus::failed);
            o.score = written.score.value_or(0.0);
            if (written.primary) o.primary = lineOf(*written.primary);
            if (written.secondary) o.secondary = lineOf(*written.secondary);
            o.duration = written.duration.value_or(0.0);
            o.detail = written.detail.value_or("");
            row = BenchmarkRowState{stateAfter(o.status), o};
        }
        // Outside the outcome test on purpose: a result without an outcome still gets a default
        // row for the id already added to `ids`.
        rows[id] = row;
        for (const auto& pass : result.passes.value_or(std::vector<WrittenPass>{})) {
            // Only passes that ended ok and have a score count, as PassScores requires; others
            // would distort the spread.
            if (pass.score && pass.status == "ok") passes[id].push_back(*pass.score);
        }
        // The table takes a single off-screen flag, for this benchmark's title, so other results
        // leave it alone.
        if (id == BenchmarkID::metalVisual) offscreen = result.offscreen.value_or(false);
        for (const ResultTimeline& kept : timelines) {
            // Timelines are matched by id and not by position, and a result may have none.
            if (kept.id == id && kept.timeline) addHeldPace(paces, id, *kept.timeline);
        }
        for (const auto& note : result.notes) notes += printable(noteLine(id, note)) + "\n";
    }
    // Stays empty when the document has no summary, and summaryText then prints its note instead.
    std::optional<RunSummary> summary;
    if (document.summary) {
        const WrittenSummary& s = *document.summary;
        RunSummary r;
        r.title = s.title.value_or("");
        r.completed = countValue(s.completed);
        r.skipped = countValue(s.skipped);
        r.failed = countValue(s.failed);
        r.total = countValue(s.total);
        r.score = s.score.value_or(0.0);
        r.duration = s.duration.value_or(0.0);
        r.peakCPU = s.peakCPU;
        r.peakGPU = s.peakGPU;
        summary = r;
    }
    std::string header = "Run " + std::to_string(runID);
    if (document.run) {
        const WrittenRunFacts& run = *document.run;
        // Missing facts become empty strings, so an incomplete document still yields a header.
        const WrittenRunMachine machine = run.machine.value_or(WrittenRunMachine{});
        const std::string host = machine.hostname.value_or("");
        const std::string id = machine.id.value_or("");
        // Gives "Run 12 on studio (m1), " and then the times, or "Run 12 on m1, " when no host
        // name is stored.
        header += " on " + (host.empty() ? id : host + " (" + id + ")") + ", " +
                  shortTime(run.startedAt.value_or("")) + " to " + shortTime(run.endedAt.value_or("")) +
                  ", " + run.mode.value_or("") + " mode, Tallyforge " + run.version.value_or("");
    }
    std::string machineLines;
    for (const auto& row : document.machine.value_or(std::vector<WrittenMachineRow>{})) {
        machineLines +=
            "  " + printable(row.label.value_or("")) + ": " + printable(row.value.value_or("")) + "\n";
    }
    // The header is made printable as a whole; notes and machine rows were already done line by
    // line, which keeps their line breaks. Those two sections vanish with their headings when
    // empty. No power argument is passed, so the table uses its default.
    return printable(header) + "\n\n" + outcomeTable(rows, ids, offscreen, passes, paces) +
           (notes.empty() ? "" : "Notes:\n" + notes) + "\n" +
           summaryText(summary, document.totalScore.value_or(0.0)) +
           (machineLines.empty() ? "" : "Machine:\n" + machineLines);
}

// The kept run's timelines as tables and/or CSV.
int showTimelines(const HistoryArguments& arguments, std::int64_t runID, const std::string& text,
                  std::ostream& out, std::ostream& err) {
    const std::string run = "run " + std::to_string(runID);
    // Here a stored text whose timelines cannot be read is an error, because they are all the user
    // asked for; the plain report in show() carries on without them.
    auto read = runTimelines(text);
    if (!read) {
        err << "tallyforge-cli: " << run << " in the history " << printable(read.error()) << "\n";
        return kFailed;
    }
    std::vector<ResultTimeline> chosen;
    for (auto& result : *read) {
        // Results without a timeline are dropped here, which is why the code below can dereference
        // it unchecked.
        if (result.timeline && (!arguments.timelineOf || result.id == *arguments.timelineOf))
            chosen.push_back(std::move(result));
    }
    // The history was read correctly but the request matches nothing in it, so this is bad input
    // and not a failure.
    if (chosen.empty()) {
        err << "tallyforge-cli: " << run << " keeps no timeline"
            << (arguments.timelineOf ? " of " + std::string(rawValue(*arguments.timelineOf)) : std::string())
            << "\n";
        return kBadInput;
    }
    if (arguments.csv) {
        std::vector<NamedTimeline> named;
        named.reserve(chosen.size());
        // Each entry points into `chosen`, so `chosen` must not grow or be changed while `named`
        // is in use.
        for (const auto& result : chosen) named.push_back({title(result.id), &*result.timeline});
        const std::string csv = timelinesCSV(named);
        if (*arguments.csv == "-") {
            // With "--csv -" and --timeline together, both go to `out`, the CSV first.
            out << csv;
        } else if (auto problem = writeFileAtomically(*arguments.csv, csv)) {
            err << "tallyforge-cli: cannot write " << printable(*arguments.csv) << ": " << printable(*problem)
                << "\n";
            // Returning here means that a failed file write also leaves the timeline tables
            // unprinted.
            return kFailed;
        }
    }
    // The tables are one text of many lines, so the line breaks have to survive while the rest is
    // made printable.
    if (arguments.timeline) out << printable(timelinesText(chosen), LineBreaks::kept);
    out.flush();
    return kSucceeded;
}

// Checks the reference, loads the run, then picks one of three outputs: timelines, stored JSON or
// report.
int show(const HistoryArguments& arguments, std::ostream& out, std::ostream& err) {
    const std::string& reference = arguments.operands.front();
    // Tested before the history is touched, so a wrong word gives kBadInput whatever state the
    // history is in.
    if (!history::isRunReference(reference)) {
        err << "tallyforge-cli: history show needs a run number, last or previous, not '"
            << printable(reference) << "'\n";
        return kBadInput;
    }
    KeptRuns kept(arguments.history);
    auto run = kept.run(reference);
    if (!run) {
        err << "tallyforge-cli: " << printable(run.error().message) << "\n";
        return exitCodeFor(run.error());
    }
    if (arguments.timeline || arguments.csv)
        return showTimelines(arguments, run->first, run->second, out, err);
    if (arguments.json) {
        out << run->second;
        // Ends the output with a newline without doubling one already stored; the empty test must
        // come first, as back() needs a character.
        if (run->second.empty() || run->second.back() != '\n') out << "\n";
    } else {
        json document;
        try {
            document = json::parse(run->second);
        } catch (const json::exception&) {
            err << "tallyforge-cli: run " << run->first << " in the history is not valid JSON\n";
            return kFailed;
        }
        // Timelines that cannot be read become an empty list: the report still prints, only
        // without held-pace ratios.
        out << runText(run->first, readWrittenRun(document),
                       runTimelines(run->second).value_or(std::vector<ResultTimeline>{}));
    }
    out.flush();
    return kSucceeded;
}

// The exit status covers all files: kBadInput if any file could not be read as a run, else kFailed
// if the history refused one, else 0.
int import(const HistoryArguments& arguments, std::ostream& out, std::ostream& err) {
    auto history = openHistory(arguments.history, true);
    if (!history) {
        err << "tallyforge-cli: " << history.error().message << "\n";
        return kFailed;
    }
    int status = 0;
    for (auto file = arguments.operands.begin(); file != arguments.operands.end(); ++file) {
        const std::string name = printable(*file);
        auto text = loadRunText(*file);
        // Carries a loading error over into the type runEntry returns, so one test below handles
        // both an unreadable file and a text that is no run.
        auto entry = text ? history::runEntry(*text, "import")
                          : Expected<history::RunEntry, std::string>(unexpected(text.error()));
        if (!entry) {
            err << "tallyforge-cli: " << name << " " << entry.error() << "\n";
            // max lets 2 replace an earlier 1, while the history errors below set 1 only over 0. A
            // refused run followed by a bad file, or the reverse, therefore ends in 2.
            status = std::max(status, kBadInput);
            continue;
        }
        auto added = history->add(*entry);
        if (!added && added.error().kind == history::ErrorKind::disconnected) {
            // Nothing more goes through a lost connection: one message for this file and the rest.
            std::string left;
            // Starts at the current file, since that one was not added either.
            for (auto rest = file; rest != arguments.operands.end(); ++rest)
                left += (left.empty() ? "" : ", ") + printable(*rest);
            err << "tallyforge-cli: " << added.error().message << "; not imported: " << left << "\n";
            status = status == 0 ? kFailed : status;
            break;
        }
        if (!added) {
            err << "tallyforge-cli: " << name << ": " << added.error().message << "\n";
            status = status == 0 ? kFailed : status;
            continue;
        }
        // A run the history already holds is reported with its number and leaves the status alone,
        // so importing the same file twice still succeeds.
        out << name << (added->alreadyThere ? ": already in the history as run " : ": added as run ")
            << added->runID << "\n";
    }
    out.flush();
    return status;
}

}  // namespace

int runHistoryCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const auto parsed = parse(arguments);
    if (!parsed) {
        err << "tallyforge-cli: " << parsed.error() << "\n";
        return kBadInput;
    }
    switch (parsed->verb) {
        case HistoryArguments::Verb::list:
            return list(*parsed, out, err);
        case HistoryArguments::Verb::show:
            return show(*parsed, out, err);
        case HistoryArguments::Verb::import:
            return import(*parsed, out, err);
    }
    // Each verb returns inside the switch; this line only covers a value outside the enum's three.
    return kBadInput;
}

}  // namespace tallyforge::cli
