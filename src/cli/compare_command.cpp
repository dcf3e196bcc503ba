/*
 * Compares two benchmark runs and prints the result as text tables or as one JSON object. The
 * arguments are parsed into CompareOptions, both sides are loaded, compareRuns turns them into a
 * Comparison, and one of two renderers writes it. Bad arguments, a side that does not load or a
 * pair with nothing in common end the command with a line on `err` before anything reaches `out`.
 * The report is written before the slowdown limit is checked, so a failing exit status still comes
 * with the full report.
 */
#include "cli/compare_command.h"

#include <cmath>
#include <cstdlib>
#include <ostream>

#include "cli/cli_report.h"
#include "cli/exit_codes.h"
#include "cli/history_option.h"
#include "cli/kept_runs.h"
#include "cli/printable.h"
#include "model/text_rules.h"

namespace tallyforge::cli {
namespace {

using ojson = nlohmann::ordered_json;

// The whole text must be one finite number of 0 or more: "5" and "2.5" pass, while "5%", "inf",
// "nan" and "-1" give nullopt.
std::optional<double> parsePercent(const std::string& text) {
    // On an empty string strtod leaves `end` at the start, which is also the end, so the check
    // below would accept it as 0.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

}  // namespace

// Options and runs may come in any order; the first run named is BEFORE and the second AFTER.
// Parsing stops at the first error, and a repeated option replaces the earlier value.
Expected<CompareOptions, std::string> parseCompareArguments(const std::vector<std::string>& arguments) {
    CompareOptions options;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--json") {
            options.json = true;
        } else if (argument == "--fail-on-slower" || argument.rfind("--fail-on-slower=", 0) == 0) {
            std::string value;
            if (argument == "--fail-on-slower") {
                if (i + 1 >= arguments.size())
                    return unexpected(std::string("--fail-on-slower needs a percentage"));
                // Takes the next word whatever it looks like and steps over it, so
                // "--fail-on-slower --json" is refused as a bad percentage instead of switching to
                // JSON.
                value = arguments[++i];
            } else {
                // 17 is the length of "--fail-on-slower=" with its equals sign:
                // "--fail-on-slower=5" leaves "5", and nothing after the sign leaves an empty
                // value that parsePercent refuses.
                value = argument.substr(17);
            }
            options.failOnSlower = parsePercent(value);
            if (!options.failOnSlower) {
                return unexpected("--fail-on-slower needs a percentage of 0 or more, not '" +
                                  printable(value) + "'");
            }
        } else if (isHistoryOption(argument)) {
            auto given = historyOptionValue(arguments, i);
            if (!given) return unexpected(given.error());
            options.history = *given;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" is too short for this branch and counts as a run name.
            return unexpected("unknown option '" + printable(argument) + "' for compare");
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2) {
        return unexpected(
            std::string("compare needs two runs (files, or kept runs: a number, last or previous): "
                        "compare [--json] [--fail-on-slower PCT] [--history URL] BEFORE AFTER"));
    }
    options.before = files[0];
    options.after = files[1];
    return options;
}

// Table cells are made printable by alignedTable; the lines built outside a table call printable
// themselves on names and reasons, and a new line with text from a run must do so too.
std::string comparisonText(const Comparison& comparison, const std::string& beforeName,
                           const std::string& afterName) {
    std::string text = "BEFORE " + printable(beforeName) + "\nAFTER  " + printable(afterName) + "\n\n";
    std::vector<std::vector<std::string>> table{
        {"Benchmark", "Before", "After", "Change", "Spread", "p", "Verdict"}};
    for (auto& row : comparisonRows(comparison)) {
        table.push_back({std::move(row.benchmark), std::move(row.before), std::move(row.after),
                         std::move(row.change), std::move(row.spread), std::move(row.pValue),
                         std::move(row.verdict)});
    }
    text += alignedTable(table);
    // Only where both runs measured power, so a machine without sources reads as it always did.
    const auto figureTable = [&](const char* heading, std::vector<ComparisonRow> rows) {
        if (rows.empty()) return;
        std::vector<std::vector<std::string>> figures{
            {heading, "Before", "After", "Change", "Spread", "p", "Verdict"}};
        // `rows` is the lambda's own copy, so its cells can be moved out.
        for (auto& row : rows) {
            figures.push_back({std::move(row.benchmark), std::move(row.before), std::move(row.after),
                               std::move(row.change), std::move(row.spread), std::move(row.pValue),
                               std::move(row.verdict)});
        }
        text += "\n" + alignedTable(figures);
    };
    figureTable("Energy", energyRows(comparison));
    figureTable("Points per watt", perWattRows(comparison));
    const auto titles = [](const std::vector<BenchmarkID>& ids) {
        std::string names;
        for (BenchmarkID id : ids) names += (names.empty() ? "" : ", ") + std::string(title(id));
        return names;
    };
    for (const auto& skipped : comparison.notCompared) {
        text += "Not compared: " + std::string(title(skipped.id)) + " (" + printable(skipped.reason) + ")\n";
    }
    if (!comparison.onlyInBefore.empty()) text += "Only in BEFORE: " + titles(comparison.onlyInBefore) + "\n";
    if (!comparison.onlyInAfter.empty()) text += "Only in AFTER: " + titles(comparison.onlyInAfter) + "\n";
    text += "\n";
    if (comparison.differences.empty()) {
        text += "Conditions that differ: none recorded\n";
    } else {
        text += "Conditions that differ:\n";
        for (const auto& difference : comparison.differences) {
            text += "  " + printable(difference.name) + ": " + printable(difference.text) + "\n";
        }
    }
    return text;
}

// Names and reasons go in without printable, because the JSON serializer escapes control
// characters itself.
ojson comparisonJSON(const Comparison& comparison, const std::string& beforeName,
                     const std::string& afterName) {
    const auto side = [](const Side& s) {
        return ojson{
            {"score", s.score}, {"passes", s.passes}, {"spreadPercent", s.spreadPercent.value_or(0)}};
    };
    const auto idList = [](const std::vector<BenchmarkID>& ids) {
        // Starting from an array makes an empty list come out as [] and not null.
        ojson list = ojson::array();
        for (BenchmarkID id : ids) list.push_back(std::string(rawValue(id)));
        return list;
    };
    // Energy and points per watt word the same Verdict through different functions, so the wording
    // is passed in. An absent figure becomes null, which keeps both keys present for each
    // benchmark.
    const auto figure = [&](const std::optional<FigureComparison>& f, std::string_view (*verdict)(Verdict)) {
        if (!f) return ojson(nullptr);
        return ojson{{"before", side(f->before)},
                     {"after", side(f->after)},
                     {"changePercent", f->changePercent},
                     {"pValue", f->pValue ? ojson(*f->pValue) : ojson(nullptr)},
                     {"verdict", std::string(verdict(f->verdict))}};
    };
    ojson benchmarks = ojson::array();
    for (const auto& entry : comparison.benchmarks) {
        benchmarks.push_back({{"id", std::string(rawValue(entry.id))},
                              {"title", std::string(title(entry.id))},
                              {"before", side(entry.before)},
                              {"after", side(entry.after)},
                              {"changePercent", entry.changePercent},
                              {"pValue", entry.pValue ? ojson(*entry.pValue) : ojson(nullptr)},
                              {"verdict", std::string(verdictText(entry.verdict))},
                              {"energy", figure(entry.energy, energyVerdictText)},
                              {"perWatt", figure(entry.perWatt, perWattVerdictText)}});
    }
    ojson notCompared = ojson::array();
    for (const auto& skipped : comparison.notCompared) {
        notCompared.push_back({{"id", std::string(rawValue(skipped.id))}, {"reason", skipped.reason}});
    }
    ojson differences = ojson::array();
    for (const auto& difference : comparison.differences) {
        differences.push_back({{"name", difference.name}, {"text", difference.text}});
    }
    // Each inner list is a pair that starts with a string, which makes the JSON library build an
    // object and not an array. ordered_json keeps the keys in the order written here.
    return {{"before", beforeName},
            {"after", afterName},
            {"benchmarks", benchmarks},
            {"notCompared", notCompared},
            {"onlyInBefore", idList(comparison.onlyInBefore)},
            {"onlyInAfter", idList(comparison.onlyInAfter)},
            {"differences", differences}};
}

int runCompare(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const auto options = parseCompareArguments(arguments);
    if (!options) {
        err << "tallyforge-cli: " << options.error() << "\n";
        return kBadInput;
    }
    std::string beforeName = options->before;
    std::string afterName = options->after;
    KeptRuns kept(options->history);
    // Two kept runs compare in the order they ran, however they were named: "last previous"
    // reads as naturally as "previous last", and a verdict must not turn round with the words.
    if (namesKeptRun(beforeName) && namesKeptRun(afterName)) {
        // The names are exchanged before loading, so the headings, the JSON and the error messages
        // below follow the final order. When one side is a file, this step is skipped and the
        // order given stands.
        const auto reversed = kept.reversed(beforeName, afterName);
        if (!reversed) {
            err << "tallyforge-cli: " << printable(reversed.error().message) << "\n";
            return exitCodeFor(reversed.error());
        }
        if (*reversed) std::swap(beforeName, afterName);
    }
    const auto before = loadRunOrKeptRun(beforeName, kept);
    if (!before) {
        err << "tallyforge-cli: BEFORE " << printable(beforeName) << " " << printable(before.error().message)
            << "\n";
        return exitCodeFor(before.error());
    }
    const auto after = loadRunOrKeptRun(afterName, kept);
    if (!after) {
        err << "tallyforge-cli: AFTER " << printable(afterName) << " " << printable(after.error().message)
            << "\n";
        return exitCodeFor(after.error());
    }
    const Comparison comparison = compareRuns(*before, *after);
    // A benchmark in notCompared still makes a report, with its reason; only when both lists are
    // empty is there nothing to show.
    if (comparison.benchmarks.empty() && comparison.notCompared.empty()) {
        err << "tallyforge-cli: BEFORE and AFTER have no benchmark in common\n";
        return kBadInput;
    }
    if (options->json) {
        // With `replace`, invalid UTF-8 is written as the replacement character; the default
        // handler would throw.
        out << comparisonJSON(comparison, beforeName, afterName)
                   .dump(2, ' ', false, ojson::error_handler_t::replace)
            << "\n";
    } else {
        out << comparisonText(comparison, beforeName, afterName);
    }
    out.flush();
    if (options->failOnSlower) {
        for (const auto& entry : comparison.benchmarks) {
            // A loss is a negative change, hence the sign flip. With a limit of 5, a change of
            // -7.5 gives 7.5 > 5 and fails, while -5 gives 5 > 5 and passes. The verdict must also
            // be slower, so the size of a drop alone is not enough. The energy and points-per-watt
            // verdicts play no part here.
            if (entry.verdict == Verdict::slower && -entry.changePercent > *options->failOnSlower)
                return kFailed;
        }
    }
    return kSucceeded;
}

}  // namespace tallyforge::cli
