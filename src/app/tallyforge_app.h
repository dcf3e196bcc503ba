#pragma once

#include <QStringList>
#include <optional>

#include "run/workload_table.h"

namespace tallyforge::app {

// The app takes no options of its own. Two hidden ones exist for tests and benches only:
//   --test-target-seconds=S  the timed benchmarks run S seconds instead of their design targets
//                            (storage and the OpenCL entry keep theirs);
//   --test-probe             prints what the window shows to standard output ("probe: ..." lines:
//                            the first paint, the on-screen centre of every control and row, every
//                            row's status as it changes), so a test can drive the real binary.
struct AppOptions {
    std::optional<double> testTargetSeconds;
    bool testProbe = false;
};
// Options from the arguments after the program name; unknown arguments are left to Qt (which
// takes -platform and the like) and otherwise ignored. A malformed test option gives nothing.
std::optional<AppOptions> parseAppOptions(const QStringList& arguments);

// The production workloads, with the timed ones shortened when a test asks for it.
WorkloadTable appWorkloads(const AppOptions& options);

// The desktop app: one main window over the store; returns the process's exit code.
int runTallyforgeApp(int argc, char** argv);

}  // namespace tallyforge::app
