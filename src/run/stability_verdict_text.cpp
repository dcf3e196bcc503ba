/*
 * Puts a stability verdict into lines of text. stabilityVerdictLines begins with the title and the
 * verdict's word, then adds a line for a figure only where the verdict holds it, so the number of
 * lines varies. A skipped verdict returns early, and one without loops stops before the machine's
 * conditions. The soak line comes from soakLine, which either sums up a steady process or names
 * just the figures that grew.
 */
#include "run/stability_verdict_text.h"

#include "model/text_rules.h"

namespace tallyforge {
namespace {

using BenchmarkRunner::format;

// Decimal megabytes, not binary ones: 52,300,000 bytes reads "52.3 MB".
std::string megabytes(std::int64_t bytes) {
    return format(static_cast<double>(bytes) / 1e6, 1) + " MB";
}

std::string soakLine(const SoakFigures& soak) {
    if (soak.steady()) {
        return "Process: steady (" + std::to_string(soak.last.fileDescriptors) + " descriptors, " +
               std::to_string(soak.last.threads) + " threads, resident " +
               megabytes(soak.last.residentBytes) + ")";
    }
    std::string grew;
    // The separator goes in front of each part except the first, giving "descriptors 6 to 9,
    // threads 4 to 5" with no stray comma.
    const auto add = [&grew](const std::string& part) { grew += (grew.empty() ? "" : ", ") + part; };
    if (soak.descriptorsGrow) {
        add("descriptors " + std::to_string(soak.first.fileDescriptors) + " to " +
            std::to_string(soak.last.fileDescriptors));
    }
    if (soak.threadsGrow) {
        add("threads " + std::to_string(soak.first.threads) + " to " + std::to_string(soak.last.threads));
    }
    // Memory growth is told from the baseline reading, not from the first one as above, and counts
    // anonymous memory only. The steady line shows all resident memory, so the two figures are not
    // comparable.
    if (soak.memoryGrows) {
        add("anonymous memory " + megabytes(soak.baseline.residentAnonymousBytes) + " to " +
            megabytes(soak.last.residentAnonymousBytes));
    }
    return "Process: grew (" + grew + ")";
}

}  // namespace

std::vector<std::string> stabilityVerdictLines(BenchmarkID id, const StabilityVerdict& verdict) {
    // For a skipped benchmark the failure text stands alone as the second line, with no loop
    // number.
    if (verdict.skipped) {
        std::vector<std::string> lines{std::string(title(id)) + ": skipped"};
        if (verdict.firstFailure) lines.push_back(*verdict.firstFailure);
        return lines;
    }
    std::vector<std::string> lines{std::string(title(id)) + ": " +
                                   std::string(stabilityWordText(verdict.word))};
    if (verdict.loops > 0) {
        lines.push_back("Stability " + format(verdict.stabilityPercent, 1) + "% (worst " +
                        scoreText(verdict.worstScore) + ", best " + scoreText(verdict.bestScore) +
                        " pts over " + std::to_string(verdict.loops) +
                        (verdict.loops == 1 ? " loop)" : " loops)"));
    }
    if (verdict.driftPercentPer10Minutes) {
        lines.push_back("Drift " + format(*verdict.driftPercentPer10Minutes, 1) + "% per 10 min");
    }
    // The figure and its loop are separate optionals and both are dereferenced, so both must be
    // present.
    if (verdict.worstHeldPace && verdict.worstHeldPaceLoop) {
        lines.push_back("Held pace: " + format(*verdict.worstHeldPace, 2) + " at worst (loop " +
                        std::to_string(*verdict.worstHeldPaceLoop) + ")");
    }
    if (verdict.highestCheckPercent && verdict.highestCheckLoop) {
        lines.push_back("Checks: " + format(*verdict.highestCheckPercent, 1) + "% of a pass at most (loop " +
                        std::to_string(*verdict.highestCheckLoop) + ")");
    }
    if (verdict.loops == 0) return lines;
    const StabilityConditions& c = verdict.conditions;
    // Said also when absent, so a missing sensor is not read as a cool machine.
    if (!c.peakCPUCelsius && !c.peakGPUCelsius) {
        lines.emplace_back("Peak temperature: no sensor answered");
    } else {
        std::string line = "Peak temperature:";
        if (c.peakCPUCelsius) line += " CPU " + format(*c.peakCPUCelsius, 1) + " \u00B0C";
        // The comma depends on both readings, so a lone CPU or GPU value stands without one.
        if (c.peakCPUCelsius && c.peakGPUCelsius) line += ",";
        if (c.peakGPUCelsius) line += " GPU " + format(*c.peakGPUCelsius, 1) + " \u00B0C";
        lines.push_back(line);
    }
    // A count of 0 is a reading and prints as "core 0"; only an absent count means nothing was
    // counted.
    if (!c.coreThrottleEvents && !c.packageThrottleEvents) {
        lines.emplace_back("Throttle events: not counted on this machine");
    } else {
        std::string line = "Throttle events:";
        if (c.coreThrottleEvents) line += " core " + std::to_string(*c.coreThrottleEvents);
        if (c.coreThrottleEvents && c.packageThrottleEvents) line += ",";
        if (c.packageThrottleEvents) line += " package " + std::to_string(*c.packageThrottleEvents);
        lines.push_back(line);
    }
    if (verdict.soak) lines.push_back(soakLine(*verdict.soak));
    if (verdict.firstFailure && verdict.firstFailureLoop) {
        lines.push_back("First failure, loop " + std::to_string(*verdict.firstFailureLoop) + ": " +
                        *verdict.firstFailure);
    }
    return lines;
}

}  // namespace tallyforge
