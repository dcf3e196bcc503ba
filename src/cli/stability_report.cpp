/*
 * Turns the progress of a stability test into lines to print while it runs, and the verdicts into
 * closing text and an exit status. The tally remembers per benchmark how many loop entries it has
 * already printed, so a caller passes the same growing progress again and gets only the new lines.
 * The report and the exit status keep no state.
 */
#include "cli/stability_report.h"

#include "cli/exit_codes.h"
#include "model/text_rules.h"
#include "run/stability_verdict_text.h"

namespace tallyforge::cli {

std::vector<std::string> StabilityTally::newLoops(const StabilityProgress& progress) {
    std::vector<std::string> lines;
    // A loop runs the benchmarks in order, so loop by loop, benchmark by benchmark is return order.
    for (int loop = 1; loop <= progress.loopNumber(); ++loop) {
        for (const StabilityRecord& record : progress.records()) {
            // A benchmark seen for the first time starts at 0, and the reference lets the
            // increment below store the new count.
            std::size_t& printed = printed_[record.id];
            // The count is also the index of the next entry, which belongs to loop count + 1. With
            // 2 printed, loops 1 and 2 pass this record by and loop 3 prints it; without the loop
            // test that entry would come out as "Loop 1".
            if (printed >= record.loops.size() || static_cast<int>(printed) + 1 != loop) continue;
            const StabilityLoop& entry = record.loops[printed];
            std::string line = "Loop " + std::to_string(loop) + ", " + std::string(title(record.id)) + ": ";
            if (entry.failure) {
                line += "failed: " + *entry.failure;
            } else {
                line += scoreText(entry.score) + " pts (started at " +
                        BenchmarkRunner::format(entry.startSeconds, 1) + " s";
                if (entry.checks) {
                    line += "; checks " + BenchmarkRunner::format(entry.checks->sharePercent(), 1) + "% of " +
                            BenchmarkRunner::format(entry.checks->passSeconds, 1) + " s";
                }
                line += ")";
            }
            lines.push_back(std::move(line));
            ++printed;
        }
    }
    return lines;
}

std::string stabilityReportText(const StabilityProgress& progress,
                                const std::vector<StabilityVerdict>& verdicts) {
    std::string text;
    // Verdicts and records are paired by position, and the shorter list ends the walk.
    for (std::size_t i = 0; i < verdicts.size() && i < progress.records().size(); ++i) {
        for (const auto& line : stabilityVerdictLines(progress.records()[i].id, verdicts[i])) {
            // A line that begins with the benchmark's title stays flush left; the others are
            // indented beneath it.
            text +=
                (line.rfind(std::string(title(progress.records()[i].id)), 0) == 0 ? "" : "  ") + line + "\n";
        }
    }
    const int loops = progress.completedLoops();
    text += "Stability Test: " + std::string(stabilityWordText(combinedStabilityWord(verdicts))) + " after " +
            std::to_string(loops) + (loops == 1 ? " loop\n" : " loops\n");
    return text;
}

int stabilityExitStatus(StabilityWord word) {
    return word == StabilityWord::stable || word == StabilityWord::slowsDown ? kSucceeded : kFailed;
}

}  // namespace tallyforge::cli
