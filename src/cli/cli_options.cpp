#include "cli/cli_options.h"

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
           "       tallyforge-cli run [--accuracy] [--offscreen] [--json FILE] (all | ID...)\n"
           "\n"
           "  list        one line per benchmark: id, title, category, seconds per pass\n"
           "  run         runs the benchmarks, printing the log and a table of outcomes\n"
           "  --accuracy  three passes per benchmark, reporting the median\n"
           "  --offscreen GPU Visual Tour renders off screen at 960 x 540 even with a display\n"
           "              (without a display it always does)\n"
           "  --json FILE also writes the results as JSON (- for standard output; the log and\n"
           "              the table then go to standard error)\n"
           "\n"
           "ids: " +
           validIDsText() + "\n";
}

ParseResult parseArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {std::nullopt, "missing command"};
    const std::string& verb = arguments[0];
    if (verb == "-h" || verb == "--help" || verb == "help") return {HelpCommand{}, ""};
    if (verb == "list") {
        if (arguments.size() > 1) return {std::nullopt, "list takes no arguments"};
        return {ListCommand{}, ""};
    }
    if (verb != "run") return {std::nullopt, "unknown command '" + verb + "'"};

    RunCommand run;
    std::vector<std::string> unknown;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--accuracy") {
            run.accuracy = true;
        } else if (argument == "--offscreen") {
            run.offscreen = true;
        } else if (argument == "--json") {
            if (i + 1 >= arguments.size()) return {std::nullopt, "--json needs a file name (or -)"};
            run.jsonPath = arguments[++i];
        } else if (argument.rfind("--json=", 0) == 0) {
            run.jsonPath = argument.substr(7);
            if (run.jsonPath->empty()) return {std::nullopt, "--json needs a file name (or -)"};
        } else if (argument == "all") {
            run.all = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return {std::nullopt, "unknown option '" + argument + "'"};
        } else if (const auto id = benchmarkIDFromRawValue(argument)) {
            run.ids.push_back(*id);
        } else {
            unknown.push_back(argument);
        }
    }
    if (!unknown.empty()) {
        std::string names;
        for (const auto& name : unknown) names += (names.empty() ? "'" : ", '") + name + "'";
        return {std::nullopt,
                "unknown benchmark id " + names + "; valid ids are: " + validIDsText() + ", all"};
    }
    if (run.all && !run.ids.empty()) return {std::nullopt, "give either all or a list of ids, not both"};
    if (!run.all && run.ids.empty()) return {std::nullopt, "run needs all or at least one benchmark id"};
    return {run, ""};
}

}  // namespace tallyforge::cli
