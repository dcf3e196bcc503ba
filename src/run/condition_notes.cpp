/*
 * Turns the conditions recorded around one benchmark's passes into short notes that tell a reader
 * why its figures may be off. conditionNotes works through the checks in a fixed order, from
 * machine load and CPU settings through storage and swap to held pace and energy, and yields
 * nothing unless a pass succeeded. Some checks read the result's own start and end conditions,
 * others the facts of the whole run, and the numeric limits come from the caller. noteLine ties a
 * finished note to its benchmark's title.
 */
#include "run/condition_notes.h"

#include <algorithm>
#include <set>

#include "model/text_rules.h"
#include "run/held_pace.h"

namespace tallyforge {
namespace {

std::string percentText(double value) {
    return BenchmarkRunner::format(value, 1) + "%";
}

bool isStorage(BenchmarkID id) {
    return id == BenchmarkID::ssdSequential || id == BenchmarkID::ssdRealSpeed ||
           id == BenchmarkID::ssdRandom;
}

// An unread type equals neither name, so it counts as no RAM filesystem. A true result therefore
// means the type holds a value, which conditionNotes relies on when it dereferences it.
bool isMemoryFilesystem(const std::optional<std::string>& type) {
    return type == std::optional<std::string>("tmpfs") || type == std::optional<std::string>("ramfs");
}

// Collects into a set, so a governor shared by several policies, or seen at both start and end, is
// named once. Policies without a reading are passed over.
void addGovernors(const CPUSettings& settings, std::set<std::string>& slow) {
    for (const auto& policy : settings.policies) {
        if (policy.governor && isSlowGovernor(*policy.governor)) slow.insert(*policy.governor);
    }
}

// A source that read during an ok pass but gave it no whole figure (a counter that went
// backwards, a sensor that came or went) says so; one that never read is the power state's to
// say, once for the whole run.
void addEnergyNotes(const ResultRecord& record, std::vector<std::string>& notes) {
    for (std::size_t i = 0; i < record.passes.size(); ++i) {
        const PassRecord& pass = record.passes[i];
        if (pass.status != OutcomeStatus::ok) continue;
        for (const PassEnergy& source : pass.energy) {
            if (source.status != PassEnergyStatus::counterReset &&
                source.status != PassEnergyStatus::partial &&
                source.status != PassEnergyStatus::tooFewReadings) {
                continue;
            }
            const std::string note = passEnergyNote(source);
            // The number is the pass's place in the record, counting passes that were not ok: if
            // the first of three failed, the next is still "pass 2".
            notes.push_back(record.passes.size() > 1 ? "pass " + std::to_string(i + 1) + ", " + note : note);
        }
    }
}

}  // namespace

// Works by exclusion: a governor name not listed here counts as slow.
bool isSlowGovernor(const std::string& governor) {
    return governor != "performance" && governor != "schedutil";
}

// Divides by 2^30, so 1610612736 bytes come to 1.5 GiB.
std::string gibibytesText(std::int64_t bytes) {
    return BenchmarkRunner::format(static_cast<double>(bytes) / 1073741824.0, 1) + " GiB";
}

std::vector<std::string> conditionNotes(BenchmarkID id, const ResultRecord& record, const RunConditions& run,
                                        const ConditionThresholds& limits) {
    std::vector<std::string> notes;
    const bool measured = std::any_of(record.passes.begin(), record.passes.end(), [](const PassRecord& pass) {
        return pass.status == OutcomeStatus::ok;
    });
    // A record with no passes ends here too, since any_of is false on an empty range.
    if (!measured) return notes;
    const ResultConditions& result = record.conditions;
    // A missing reading counts as 0: it cannot raise the note, but is printed as 0 when the other
    // figure does.
    const double steal = result.stealPercent.value_or(0);
    const double others = result.otherLoadPercent.value_or(0);
    if (steal > limits.busyPercent || others > limits.busyPercent) {
        notes.push_back("the machine was busy (other processes " + percentText(others) + ", steal " +
                        percentText(steal) + " of its CPU time): results are lower and noisier");
    }

    if (!result.otherRuns.empty()) {
        std::string names;
        for (const auto& name : result.otherRuns) names += (names.empty() ? "" : "; ") + name;
        notes.push_back((result.otherRuns.size() == 1 ? "another Tallyforge run went on at the same time ("
                                                      : "other Tallyforge runs went on at the same time (") +
                        names + "): results are lower and noisier; run one at a time");
    }

    // Both ends are checked so that a change during the benchmark shows: powersave at the start
    // and performance at the end still names powersave.
    std::set<std::string> slow;
    addGovernors(result.start.cpu, slow);
    addGovernors(result.end.cpu, slow);
    if (!slow.empty()) {
        std::string names;
        for (const auto& name : slow) names += (names.empty() ? "" : ", ") + name;
        notes.push_back(
            "CPU governor " + names +
            " (not performance or schedutil): results may be lower; set the performance governor");
    }
    // Comparing with a filled optional keeps an unread setting from passing for "off"; one end
    // reading false is enough.
    if (result.start.cpu.boost == std::optional<bool>(false) ||
        result.end.cpu.boost == std::optional<bool>(false)) {
        notes.push_back("CPU boost was off: results are lower than the CPU can reach");
    }
    if (result.start.power.batteryDischarging == std::optional<bool>(true) ||
        result.end.power.batteryDischarging == std::optional<bool>(true)) {
        notes.push_back("on battery: the machine may hold back its speed; plug it in");
    }

    // Core and package events are added and the limit is inclusive: 3 and 2 make 5, which raises
    // the note at a limit of 5.
    const std::uint64_t throttles =
        result.coreThrottleEvents.value_or(0) + result.packageThrottleEvents.value_or(0);
    if (throttles >= limits.throttleEvents) {
        notes.push_back("the CPU was throttled (" + std::to_string(throttles) +
                        " events) during the benchmark: results are lower; check its cooling");
    }

    if (isStorage(id)) {
        if (isMemoryFilesystem(run.storage.filesystemType)) {
            notes.push_back("the scratch directory is on a RAM filesystem (" + *run.storage.filesystemType +
                            "): this measured memory, not a drive; set TMPDIR to a directory on the drive");
        }
        // Independent of the filesystem check above, so a result can carry both notes.
        if (result.testFileCachedPercent && *result.testFileCachedPercent >= limits.cachedPercent) {
            notes.push_back(
                "read from memory, not from the drive: " + percentText(*result.testFileCachedPercent) +
                " of the test file was in the page cache after its writes");
        }
    }

    if (id == BenchmarkID::memoryStream && run.machine.swapUsedBytes &&
        *run.machine.swapUsedBytes > limits.swapUsedBytes) {
        notes.push_back("swap was in use at the start (" + gibibytesText(*run.machine.swapUsedBytes) +
                        "): memory results may be lower");
    }
    // Needs a recorded timeline, and adds nothing when the pace comes back empty or without a
    // note.
    if (record.timeline && heldPaceApplies(id)) {
        if (const auto pace = heldPace(title(id), *record.timeline); pace && pace->note)
            notes.push_back(*pace->note);
    }
    addEnergyNotes(record, notes);
    return notes;
}

std::string noteLine(BenchmarkID id, std::string_view note) {
    const std::string named = std::string(title(id)) + " ";
    // A note that already opens with the title is kept whole, so the title is not doubled. The
    // trailing space in the prefix stops a longer word that merely begins with the title from
    // matching.
    if (note.starts_with(named)) return std::string(note);
    return std::string(title(id)) + ": " + std::string(note);
}

}  // namespace tallyforge
