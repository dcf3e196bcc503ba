// Driver of bench/energy-vs-turbostat.
//   energy-vs-turbostat [seconds]
// One CPU Multi-Core pass as the store runs it, its power read by the recorder, then as
// key=value lines: the timed span's start and end on the wall clock (to pick turbostat's
// intervals inside it), its seconds, and the energy and mean power of the CPU packages through
// RAPL (the sum over packages, as turbostat's summary row gives Pkg_J).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "run/production_workloads.h"
#include "run/run_conditions.h"
#include "run/workload_table.h"

namespace {

using namespace tallyforge;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 15.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: energy-vs-turbostat [seconds > 0]\n");
        return 2;
    }
    const WorkloadTable table = productionWorkloads(ProductionOptions{.targetSeconds = seconds});
    const BenchmarkID id = BenchmarkID::cpuFloating;
    RunConditionsRecorder recorder(ConditionsProbe("/"), "/tmp");
    recorder.runStarted();
    recorder.benchmarkStarted(id);
    PassObservations* observations = recorder.beginPass();
    const auto board = observations->counters;
    BenchmarkOutcome outcome;
    {
        const PassObservationScope scope(observations);
        outcome = table[id]({});
        if (observations->timeline) observations->timeline->finish();
    }
    // The span's ends on the monotonic clock, moved onto the wall clock turbostat stamps with.
    const double offset = wallSeconds() - monotonicSeconds();
    const CountersTotals totals = board->totals();
    recorder.passFinished(outcome);
    recorder.benchmarkFinished(id);
    recorder.runFinished(false);
    if (outcome.status != OutcomeStatus::ok) {
        std::fprintf(stderr, "energy-vs-turbostat: CPU Multi-Core failed: %s\n", outcome.detail.c_str());
        return 1;
    }
    const ResultRecord* record = recorder.result(id);
    double joules = 0;
    double watts = 0;
    double span = 0;
    int packages = 0;
    for (const PassEnergy& source : record->passes.at(0).energy) {
        if (source.meter.role != PowerRole::cpuPackage || source.meter.interface != PowerInterface::powercap)
            continue;
        ++packages;
        if (!source.joules || !source.meanWatts) {
            std::fprintf(stderr, "energy-vs-turbostat: %s: %s\n", source.meter.name.c_str(),
                         std::string(passEnergyStatusName(source.status)).c_str());
            return 1;
        }
        joules += *source.joules;
        watts += *source.meanWatts;
        span = source.seconds;
    }
    if (packages == 0) {
        std::fprintf(stderr, "energy-vs-turbostat: no RAPL package was read\n");
        return 1;
    }
    std::printf("span_start=%.6f\nspan_end=%.6f\nseconds=%.6f\npackages=%d\njoules=%.6f\nwatts=%.6f\n",
                totals.spanStart + offset, totals.spanEnd + offset, span, packages, joules, watts);
    return 0;
}
