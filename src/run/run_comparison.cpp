/*
 * Pairs the results of two runs by benchmark and turns each pair into a change, a p-value and a
 * verdict. compareRuns drives it: the scores, and through figureComparison the power figures, pass
 * through verdictFor, so they are judged by the same thresholds. While it walks BEFORE's results
 * it also collects the conditions that differ for single benchmarks, and compareRunConditions adds
 * the run-wide ones at the end, both through one Differences object that writes into the
 * Comparison. The row functions work later on the finished Comparison and only turn its numbers
 * into text.
 */
#include "run/run_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "model/text_rules.h"
#include "run/accuracy.h"
#include "run/welch_test.h"

namespace tallyforge {
namespace {

// With `sign` a positive value gets a plus, so 1.2 reads "+1.2%"; a negative one brings its own
// minus and zero gets neither. 2500000 is past the limit and reads "2.5e+06%".
std::string percentText(double value, bool sign = false) {
    // A change of millions of percent is shown short, not with hundreds of digits.
    const std::string digits = std::fabs(value) < 1e6 ? BenchmarkRunner::format(value, 1) : [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", value);
        return std::string(text);
    }();
    return (sign && value > 0 ? "+" : "") + digits + "%";
}

// Scores from 1e12 up get three significant digits, so 1.5e12 reads "1.5e+12 pts" and the column
// stays narrow.
std::string pointsText(double score) {
    if (score < 1e12) return scoreText(score) + " pts";
    char text[32];
    std::snprintf(text, sizeof text, "%.3g pts", score);
    return text;
}

// A p-value of 0.0004 would round to zero at three decimals and look like certainty, hence the
// "<0.001". No p-value, as when a side has too few passes, prints "-".
std::string pValueText(const std::optional<double>& p) {
    if (!p) return "-";
    return *p < 0.001 ? "<0.001" : BenchmarkRunner::format(*p, 3);
}

// Takes the score the document states instead of working out a median again, and measures the
// spread against that same score.
Side sideOf(const DocumentResult& result) {
    return {result.score, result.passScores, passSpreadPercent(result.passScores, result.score)};
}

std::string spreadsText(const Side& before, const Side& after) {
    if (!before.spreadPercent && !after.spreadPercent) return "-";
    const auto one = [](const Side& side) {
        return side.spreadPercent ? percentText(*side.spreadPercent) : std::string("-");
    };
    return one(before) + " / " + one(after);
}

// Takes a copy because sorting reorders it. `values` must not be empty. An even count gives the
// upper of the two middle passes, not their mean: 10, 20, 30, 40 gives 30.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];  // the median pass, as Accuracy Mode picks it
}

// Reduces each side to its median pass and judges the two medians. Passes of 400, 410, 420 J
// against 430, 440, 451 J give 410 and 440, a change of 30 / 410, about +7.3%. Without a value the
// benchmark has no row in that figure's table.
std::optional<FigureComparison> figureComparison(const std::vector<double>& before,
                                                 const std::vector<double>& after,
                                                 const ConditionThresholds& limits) {
    if (before.empty() || after.empty()) return std::nullopt;
    const auto side = [](const std::vector<double>& passes) {
        const double median = medianOf(passes);
        return Side{median, passes, passSpreadPercent(passes, median)};
    };
    FigureComparison figure{side(before), side(after), 0, std::nullopt, Verdict::onePass};
    // Written as a negation so that a NaN median is turned away along with zero and negative ones;
    // the division below needs a figure above zero.
    if (!(figure.before.score > 0) || !std::isfinite(figure.after.score)) return std::nullopt;
    figure.changePercent = (figure.after.score - figure.before.score) / figure.before.score * 100.0;
    // Dividing by a very small figure can overflow to infinity, which no verdict could be based
    // on.
    if (!std::isfinite(figure.changePercent)) return std::nullopt;
    figure.verdict = verdictFor(figure.before, figure.after, figure.changePercent, figure.pValue, limits);
    return figure;
}

// Builds the table of either power figure: `member` picks which one, `text` adds its unit and
// `verdict` its wording. Benchmarks without the figure are skipped, so a row's index here need not
// match its index in comparison.benchmarks.
std::vector<ComparisonRow> figureRows(const Comparison& comparison,
                                      std::optional<FigureComparison> BenchmarkComparison::*member,
                                      std::string (*text)(double), std::string_view (*verdict)(Verdict)) {
    std::vector<ComparisonRow> rows;
    for (const auto& entry : comparison.benchmarks) {
        const auto& figure = entry.*member;
        if (!figure) continue;
        rows.push_back({std::string(title(entry.id)), text(figure->before.score), text(figure->after.score),
                        percentText(figure->changePercent, true), spreadsText(figure->before, figure->after),
                        pValueText(figure->pValue), std::string(verdict(figure->verdict))});
    }
    return rows;
}

std::string joulesText(double joules) {
    return BenchmarkRunner::format(joules, 1) + " J";
}

std::string pointsPerWattText(double points) {
    return BenchmarkRunner::format(points, 2) + " pts/W";
}

// --- Conditions that differ -----------------------------------------------------------------

std::string joined(const std::set<std::string>& names) {
    // The exact word matters: Differences::compare looks for "unknown" to tell a missing fact from
    // a known one.
    if (names.empty()) return "unknown";
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Reads the samples from both ends of the run, so a governor switched on the way shows up as two
// names. The set drops repeats and sorts, so the order of the policies never makes two runs look
// different.
std::string governorsOf(const RunConditions& run) {
    std::set<std::string> names;
    // A run without an end sample contributes a null pointer here, which the loop skips.
    for (const auto* sample : {&run.start, run.end ? &*run.end : nullptr}) {
        if (!sample) continue;
        for (const auto& policy : sample->cpu.policies) {
            if (policy.governor) names.insert(*policy.governor);
        }
    }
    return joined(names);
}

// Looks at the start sample only, unlike governorsOf, so a preference changed during the run does
// not show.
std::string preferencesOf(const RunConditions& run) {
    std::set<std::string> names;
    for (const auto& policy : run.start.cpu.policies) {
        if (policy.energyPerformancePreference) names.insert(*policy.energyPerformancePreference);
    }
    return joined(names);
}

std::string boostOf(const RunConditions& run) {
    if (!run.start.cpu.boost) return "unknown";
    return *run.start.cpu.boost ? "on" : "off";
}

// The order decides: a discharging battery counts as battery power even while the mains are
// reported online. A battery known not to discharge proves nothing by itself, so without mains
// information the answer stays "unknown".
std::string powerOf(const PowerSource& power) {
    if (power.batteryDischarging == std::optional<bool>(true)) return "battery";
    if (power.acOnline == std::optional<bool>(true)) return "mains";
    if (power.acOnline == std::optional<bool>(false)) return "battery";
    return "unknown";
}

// The hypervisor's name is part of the text, so two virtual machines under different hypervisors
// count as different machines.
std::string machineKindOf(const MachineFacts& machine) {
    if (!machine.virtualised) return "unknown";
    if (!*machine.virtualised) return "physical machine";
    return machine.hypervisor ? "virtual machine (" + *machine.hypervisor + ")" : "virtual machine";
}

// Without a filesystem type the other facts are not shown either. Otherwise each known fact adds
// its part, as in "ext4 on sda, rotational". The text is compared as a whole, so a fact that only
// one run knows is enough to name a difference.
std::string storageOf(const StorageFacts& storage) {
    if (!storage.filesystemType) return "unknown";
    std::string text = *storage.filesystemType;
    if (storage.blockDevice) text += " on " + *storage.blockDevice;
    if (storage.model) text += " (" + *storage.model + ")";
    if (storage.rotational) text += *storage.rotational ? ", rotational" : ", solid-state";
    return text;
}

// Decides for which benchmarks the page cache and the filesystem can explain a change.
bool isStorage(BenchmarkID id) {
    return id == BenchmarkID::ssdSequential || id == BenchmarkID::ssdRealSpeed ||
           id == BenchmarkID::ssdRandom;
}

// Writes straight into the list it was given, which must outlive it. `compare` decides for itself
// whether there is something to name; `add` is for callers that have already decided.
class Differences {
public:
    explicit Differences(std::vector<ConditionDifference>& list) : list_(list) {}
    // Named when the two texts differ and at least one side knows.
    void compare(const std::string& name, const std::string& before, const std::string& after) {
        if (before == after || (before == "unknown" && after == "unknown")) return;
        list_.push_back({name, before + " -> " + after});
    }
    void add(const std::string& name, const std::string& text) { list_.push_back({name, text}); }

private:
    std::vector<ConditionDifference>& list_;
};

// Names contention, throttling and page cache differences for one benchmark. Each check needs its
// reading from both runs: a fact missing on one side is no difference here.
void compareResults(BenchmarkID id, const ResultConditions& b, const ResultConditions& a,
                    const ConditionThresholds& limits, Differences& differences) {
    const std::string name(title(id));
    if (b.otherLoadPercent && a.otherLoadPercent) {
        // Stolen time counts as load from outside like other processes do, and a missing steal
        // reading counts as none.
        const double loadB = *b.otherLoadPercent + b.stealPercent.value_or(0);
        const double loadA = *a.otherLoadPercent + a.stealPercent.value_or(0);
        // Both limits must be met: the busier run is really busy, and the two are far enough
        // apart. Were the limits 10 and 5, loads of 3 and 12 would be named, but 28 and 30 would
        // not, as both runs suffered alike.
        if (std::max(loadB, loadA) > limits.busyPercent &&
            std::fabs(loadA - loadB) >= limits.contentionDifferencePercent) {
            differences.add("contention", name + ": other processes " + percentText(*b.otherLoadPercent) +
                                              " -> " + percentText(*a.otherLoadPercent) + ", steal " +
                                              percentText(b.stealPercent.value_or(0)) + " -> " +
                                              percentText(a.stealPercent.value_or(0)) + " of the machine");
        }
    }
    // Core and package events are added up, with a missing counter taken as zero, so 3 core events
    // and no package counter give 3. Only when both are missing is the count unknown.
    const auto events = [](const ResultConditions& r) -> std::optional<std::uint64_t> {
        if (!r.coreThrottleEvents && !r.packageThrottleEvents) return std::nullopt;
        return r.coreThrottleEvents.value_or(0) + r.packageThrottleEvents.value_or(0);
    };
    const auto eventsB = events(b);
    const auto eventsA = events(a);
    // Named only when one run reaches the limit and the other does not. Were the limit 1, 0
    // against 4 would be named and 4 against 90 would not.
    if (eventsB && eventsA && (*eventsB >= limits.throttleEvents) != (*eventsA >= limits.throttleEvents)) {
        differences.add("throttling", name + ": " + std::to_string(*eventsB) + " -> " +
                                          std::to_string(*eventsA) + " throttle events");
    }
    if (isStorage(id) && b.testFileCachedPercent && a.testFileCachedPercent &&
        (*b.testFileCachedPercent >= limits.cachedPercent) !=
            (*a.testFileCachedPercent >= limits.cachedPercent)) {
        differences.add("page cache", name + ": " + percentText(*b.testFileCachedPercent) + " -> " +
                                          percentText(*a.testFileCachedPercent) +
                                          " of the test file cached after its writes");
    }
}

// Names the differences that hold for the whole run. `storageCompared` keeps the filesystem out
// when no storage benchmark was compared, since it could then explain nothing.
void compareRunConditions(const RunDocument& before, const RunDocument& after, bool storageCompared,
                          Differences& differences) {
    // Takes the place of conditions a run did not record, so its facts read "unknown" and are
    // still named where the other run knows them. The references below may point at it, so it has
    // to live to the end of the function.
    const RunConditions none;
    const RunConditions& b = before.conditions ? *before.conditions : none;
    const RunConditions& a = after.conditions ? *after.conditions : none;
    differences.compare("governor", governorsOf(b), governorsOf(a));
    differences.compare("energy-performance preference", preferencesOf(b), preferencesOf(a));
    differences.compare("boost", boostOf(b), boostOf(a));
    differences.compare("power source", powerOf(b.start.power), powerOf(a.start.power));
    differences.compare("machine", machineKindOf(b.machine), machineKindOf(a.machine));
    // Facts are matched by label, not by position; a label that only one run has is passed over.
    for (const auto& fact : before.machine) {
        for (const auto& other : after.machine) {
            if (fact.label == other.label)
                differences.compare("machine (" + fact.label + ")", fact.value, other.value);
        }
    }
    differences.compare("kernel", b.machine.kernelRelease.value_or("unknown"),
                        a.machine.kernelRelease.value_or("unknown"));
    if (storageCompared) differences.compare("filesystem", storageOf(b.storage), storageOf(a.storage));
}

}  // namespace

std::string_view verdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::faster:
            return "faster";
        case Verdict::slower:
            return "slower";
        case Verdict::withinNoise:
            return "within the noise";
        case Verdict::onePass:
            return "not comparable: one pass each; run with --accuracy";
    }
    // Reached only for a value outside the enumerators. With no default case, compilers can warn
    // when a new verdict lacks its words.
    return "";
}

std::string_view verdictTextInApp(Verdict verdict) {
    if (verdict == Verdict::onePass) return "not comparable: one pass each; switch on Accuracy Mode";
    return verdictText(verdict);
}

// "faster" only means that the number grew, which for energy is more joules, hence the neutral
// words.
std::string_view energyVerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::faster:
            return "more energy";
        case Verdict::slower:
            return "less energy";
        case Verdict::withinNoise:
        case Verdict::onePass:
            break;
    }
    return verdictText(verdict);
}

std::string_view perWattVerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::faster:
            return "more points per watt";
        case Verdict::slower:
            return "fewer points per watt";
        case Verdict::withinNoise:
        case Verdict::onePass:
            break;
    }
    return verdictText(verdict);
}

// Calls a change real only if it passes two tests: the p-value lies below the significance limit,
// and the change is larger than the wider spread times spreadFactor. With a factor of 1, a limit
// of 0.05 and spreads of 0.4% and 0.6%, a change of +1.2% at p = 0.012 is faster; +0.5% stays
// within the noise at any p.
Verdict verdictFor(const Side& before, const Side& after, double changePercent, std::optional<double>& pValue,
                   const ConditionThresholds& limits) {
    // Cleared first, so the early returns leave no p-value from an earlier use of the variable.
    pValue.reset();
    const auto minimum = static_cast<std::size_t>(limits.minimumPasses);
    // One side short of passes is enough, however many the other has.
    if (before.passes.size() < minimum || after.passes.size() < minimum) return Verdict::onePass;
    const auto test = welchTTest(before.passes, after.passes);
    // Without a test result there is no evidence of a change, and the p-value stays empty.
    if (!test) return Verdict::withinNoise;
    pValue = test->pValue;
    // A side without a spread counts as 0 here, so the other side's spread sets the bar.
    const double spread =
        std::max(before.spreadPercent.value_or(0), after.spreadPercent.value_or(0)) * limits.spreadFactor;
    if (test->pValue < limits.significance && std::fabs(changePercent) > spread) {
        return changePercent > 0 ? Verdict::faster : Verdict::slower;
    }
    return Verdict::withinNoise;
}

// Puts each of BEFORE's results into one of three lists: onlyInBefore, notCompared or benchmarks.
// AFTER's leftovers and the run-wide conditions follow once that loop is done.
Comparison compareRuns(const RunDocument& before, const RunDocument& after,
                       const ConditionThresholds& limits) {
    Comparison comparison;
    // Points into after.results, which stays untouched for the whole call. Should an id occur
    // twice there, the later result is the one used.
    std::map<BenchmarkID, const DocumentResult*> afterByID;
    for (const auto& result : after.results) afterByID[result.id] = &result;
    std::set<BenchmarkID> beforeIDs;
    Differences differences(comparison.differences);
    bool storageCompared = false;

    for (const auto& b : before.results) {
        beforeIDs.insert(b.id);
        const auto found = afterByID.find(b.id);
        if (found == afterByID.end()) {
            comparison.onlyInBefore.push_back(b.id);
            continue;
        }
        const DocumentResult& a = *found->second;
        // An empty status is not equal to ok either, so a benchmark that never ran ends here too.
        // The reason names each side at fault, as in "failed in BEFORE, not run in AFTER".
        if (b.status != OutcomeStatus::ok || a.status != OutcomeStatus::ok) {
            const auto state = [](const std::optional<OutcomeStatus>& s) {
                return s ? std::string(rawValue(*s)) : std::string("not run");
            };
            std::string reason = b.status != OutcomeStatus::ok ? state(b.status) + " in BEFORE" : "";
            if (a.status != OutcomeStatus::ok)
                reason += (reason.empty() ? "" : ", ") + state(a.status) + " in AFTER";
            comparison.notCompared.push_back({b.id, reason});
            continue;
        }
        // The change is relative to BEFORE's score, so this must be above zero; the negated test
        // stops NaN as well.
        if (!(b.score > 0)) {
            comparison.notCompared.push_back({b.id, "a score of 0 in BEFORE"});
            continue;
        }
        BenchmarkComparison entry;
        entry.id = b.id;
        entry.before = sideOf(b);
        entry.after = sideOf(a);
        entry.changePercent = (a.score - b.score) / b.score * 100.0;
        if (!std::isfinite(entry.changePercent))
            entry.changePercent = a.score / b.score * 100.0;  // overflowed
        entry.verdict = verdictFor(entry.before, entry.after, entry.changePercent, entry.pValue, limits);
        entry.energy = figureComparison(b.passJoules, a.passJoules, limits);
        entry.perWatt = figureComparison(b.passPointsPerWatt, a.passPointsPerWatt, limits);
        comparison.benchmarks.push_back(std::move(entry));
        // Set only once both results have proved comparable: a storage benchmark that failed in
        // one run does not bring in the filesystem.
        storageCompared = storageCompared || isStorage(b.id);
        if (b.conditions && a.conditions)
            compareResults(b.id, *b.conditions, *a.conditions, limits, differences);
    }
    // beforeIDs also holds the benchmarks that were not compared, so none of those is listed a
    // second time as new in AFTER.
    for (const auto& a : after.results) {
        if (!beforeIDs.count(a.id)) comparison.onlyInAfter.push_back(a.id);
    }
    compareRunConditions(before, after, storageCompared, differences);
    return comparison;
}

// Gives exactly one row per entry, so row i belongs to comparison.benchmarks[i].
std::vector<ComparisonRow> comparisonRows(const Comparison& comparison) {
    std::vector<ComparisonRow> rows;
    rows.reserve(comparison.benchmarks.size());
    for (const auto& entry : comparison.benchmarks) {
        rows.push_back({std::string(title(entry.id)), pointsText(entry.before.score),
                        pointsText(entry.after.score), percentText(entry.changePercent, true),
                        spreadsText(entry.before, entry.after), pValueText(entry.pValue),
                        std::string(verdictText(entry.verdict))});
    }
    return rows;
}

std::vector<ComparisonRow> energyRows(const Comparison& comparison) {
    return figureRows(comparison, &BenchmarkComparison::energy, joulesText, energyVerdictText);
}

std::vector<ComparisonRow> perWattRows(const Comparison& comparison) {
    return figureRows(comparison, &BenchmarkComparison::perWatt, pointsPerWattText, perWattVerdictText);
}

}  // namespace tallyforge
