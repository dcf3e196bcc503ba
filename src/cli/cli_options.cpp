#include "cli/cli_options.h"

#include <charconv>

#include "cli/history_option.h"
#include "cli/printable.h"
#include "cli/whole_number.h"
#include "run/stability_loop.h"

namespace tallyforge::cli {

std::string validIDsText() {
    std::string text;
    for (BenchmarkID id : allBenchmarkIDs) {
        if (!text.empty()) text += ", ";
        text += rawValue(id);
    }
    return text;
}

std::string usageText() {
    return "usage: tallyforge-cli list\n"
           "       tallyforge-cli run [--accuracy] [--offscreen] [--json FILE] [--cards DIR] [--repeat N]\n"
           "                          [--no-history] [--history URL] (all | ID...)\n"
           "       tallyforge-cli stability [--minutes M | --loops N] [--offscreen] [--json FILE]\n"
           "                          [--no-history] [--history URL] (all | ID...)\n"
           "       tallyforge-cli compare [--json] [--fail-on-slower PCT] [--history URL] BEFORE AFTER\n"
           "       tallyforge-cli card FILE.png\n"
           "       tallyforge-cli history [--machine ID|all] [--benchmark ID] [--json] [--history URL]\n"
           "       tallyforge-cli history show [--json] [--timeline [ID]] [--csv FILE] [--history URL] RUN\n"
           "       tallyforge-cli history import [--history URL] FILE...\n"
           "\n"
           "  list        one line per benchmark: id, title, category, seconds per pass\n"
           "  run         runs the benchmarks, printing the log and a table of outcomes\n"
           "  --accuracy  three passes per benchmark, reporting the median\n"
           "  --offscreen GPU Visual Tour renders off screen at 960 x 540 even with a display\n"
           "              (without a display it always does)\n"
           "  --json FILE also writes the results as JSON (- for standard output; the log and\n"
           "              the table then go to standard error)\n"
           "  --repeat N  runs the selection N times in one process, one line per run with the\n"
           "              open descriptors, threads and resident memory after it, then each\n"
           "              benchmark's median score and spread (the JSON holds the last run)\n"
           "  stability   a stability test: the benchmarks run one pass each, loop after loop, for\n"
           "              --minutes M (1 to 240, default 10) or --loops N (1 to 10000), one line\n"
           "              per loop score, then each benchmark's verdict and the test's; a\n"
           "              computation error ends it at once (exit status 1 when unstable)\n"
           "  --cards DIR also saves the result cards as PNG files into DIR: the global card and\n"
           "              one per finished benchmark\n"
           "  --no-history the finished run is not kept in the history\n"
           "  --history URL the history to use: postgresql://... for a server, else a SQLite file\n"
           "              (default: $TALLYFORGE_HISTORY, else\n"
           "              $XDG_DATA_HOME/tallyforge/history.sqlite3)\n"
           "  card        prints the JSON a result card carries\n"
           "  history     lists the kept runs of this machine (--machine all: every machine),\n"
           "              newest first; --benchmark ID lists that benchmark's score in each;\n"
           "              show prints one run (RUN: a number, last or previous); import adds\n"
           "              run JSON files, result cards and rescue files\n"
           "              (show --timeline [ID]: each benchmark's readings over time; --csv FILE\n"
           "              writes them as CSV, - for standard output)\n"
           "  compare     for every benchmark of two runs (JSON files, cards, or kept runs: a\n"
           "              number, last or previous): both scores, the change and\n"
           "              whether it is real (faster, slower, within the noise), then the conditions\n"
           "              that differ; --fail-on-slower exits 1 when one is slower by over PCT %.\n"
           "              Two kept runs compare in the order they ran: the earlier one is\n"
           "              BEFORE, whichever is named first (compare last previous)\n"
           "\n"
           "ids: " +
           validIDsText() + "\n";
}

namespace {

std::optional<double> minutesValue(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !(value >= minimumStabilityMinutes) ||
        !(value <= maximumStabilityMinutes)) {
        return std::nullopt;
    }
    return value;
}

// The value of `--name V` or `--name=V` at arguments[i] (moving i past it), or nullopt.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, std::size_t& i,
                                       const std::string& name) {
    const std::string& argument = arguments[i];
    if (argument == name) {
        if (i + 1 >= arguments.size()) return std::nullopt;
        return arguments[++i];
    }
    return argument.substr(name.size() + 1);
}

bool isOption(const std::string& argument, const std::string& name) {
    return argument == name || argument.rfind(name + "=", 0) == 0;
}

// Accepts a whole decimal number from 1 to maxRepeat and nothing else. from_chars stops at the
// first character it cannot use, so "3x" leaves `end` before the end of the text and is refused.
// Empty text and numbers too large for int come back as an error, "+3" and " 3" fail at their
// first character, and "-1" parses but falls below 1.
std::optional<int> repeatCount(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > maxRepeat) {
        return std::nullopt;
    }
    return value;
}

Expected<Command, std::string> fail(std::string message) {
    return unexpected(std::move(message));
}

}  // namespace

Expected<Command, std::string> parseArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return fail("missing command");
    const std::string& verb = arguments[0];
    if (verb == "-h" || verb == "--help" || verb == "help") return HelpCommand{};
    if (verb == "list") {
        if (arguments.size() > 1) return fail("list takes no arguments");
        return ListCommand{};
    }
    if (verb == "card") {
        if (arguments.size() != 2) return fail("card takes one PNG file");
        return CardCommand{arguments[1]};
    }
    if (verb != "run" && verb != "stability") return fail("unknown command '" + printable(verb) + "'");
    const bool stability = verb == "stability";

    RunCommand run;
    if (stability) run.stability.emplace();
    std::vector<std::string> unknown;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (stability && isOption(argument, "--minutes")) {
            const auto value = optionValue(arguments, i, "--minutes");
            const auto minutes = value ? minutesValue(*value) : std::nullopt;
            if (!minutes) {
                return fail("--minutes needs a number of minutes from 1 to 240" +
                            (value ? ", not '" + printable(*value) + "'" : std::string()));
            }
            run.stability->minutes = *minutes;
        } else if (stability && isOption(argument, "--loops")) {
            const auto value = optionValue(arguments, i, "--loops");
            const auto loops = value ? wholeNumber(*value, 1, maximumStabilityLoops) : std::nullopt;
            if (!loops) {
                return fail("--loops needs a whole number of loops from 1 to " +
                            std::to_string(maximumStabilityLoops) +
                            (value ? ", not '" + printable(*value) + "'" : std::string()));
            }
            run.stability->loops = *loops;
        } else if (stability && (argument == "--accuracy" || isOption(argument, "--repeat") ||
                                 isOption(argument, "--cards"))) {
            return fail(printable(argument.substr(0, argument.find('='))) + " is not an option of stability");
        } else if (argument == "--accuracy") {
            run.accuracy = true;
        } else if (argument == "--offscreen") {
            run.offscreen = true;
        } else if (argument == "--json") {
            if (i + 1 >= arguments.size()) return fail("--json needs a file name (or -)");
            run.jsonPath = arguments[++i];
        } else if (argument.rfind("--json=", 0) == 0) {
            run.jsonPath = argument.substr(7);
            if (run.jsonPath->empty()) return fail("--json needs a file name (or -)");
        } else if (argument == "--cards") {
            if (i + 1 >= arguments.size()) return fail("--cards needs a directory");
            run.cardsDirectory = arguments[++i];
        } else if (argument.rfind("--cards=", 0) == 0) {
            run.cardsDirectory = argument.substr(8);
            if (run.cardsDirectory->empty()) return fail("--cards needs a directory");
        } else if (argument == "--repeat" || argument.rfind("--repeat=", 0) == 0) {
            std::string value;
            if (argument == "--repeat") {
                if (i + 1 >= arguments.size()) return fail("--repeat needs a number of runs");
                value = arguments[++i];
            } else {
                value = argument.substr(9);
            }
            const auto count = repeatCount(value);
            if (!count) {
                return fail("--repeat needs a whole number of runs from 1 to " + std::to_string(maxRepeat) +
                            ", not '" + printable(value) + "'");
            }
            run.repeat = *count;
        } else if (argument == "--no-history") {
            run.noHistory = true;
        } else if (isHistoryOption(argument)) {
            auto given = historyOptionValue(arguments, i);
            if (!given) return fail(given.error());
            run.history = *given;
        } else if (argument == "all") {
            run.all = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return fail("unknown option '" + printable(argument) + "'");
        } else if (const auto id = benchmarkIDFromRawValue(argument)) {
            run.ids.push_back(*id);
        } else {
            unknown.push_back(argument);
        }
    }
    if (!unknown.empty()) {
        std::string names;
        for (const auto& name : unknown) names += (names.empty() ? "'" : ", '") + printable(name) + "'";
        return fail("unknown benchmark id " + names + "; valid ids are: " + validIDsText() + ", all");
    }
    if (run.all && !run.ids.empty()) return fail("give either all or a list of ids, not both");
    if (!run.all && run.ids.empty()) return fail(verb + " needs all or at least one benchmark id");
    if (stability && run.stability->minutes && run.stability->loops)
        return fail("give either --minutes or --loops, not both");
    if (run.noHistory && run.history) return fail("give either --no-history or --history, not both");
    return run;
}

}  // namespace tallyforge::cli
