// A machine whose RAPL counter only root may read, run by a real unprivileged user: the
// recorder reads nothing, the result says "Needs permission", and the runner's line under its
// table gives the hint. Root reads a mode-0400 file anyway, so as root the run happens in a
// child that has dropped to "nobody" (uid and gid 65534, no groups, no capabilities).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_report.h"
#include "platform/temp_directory.h"
#include "run/energy_json.h"
#include "support/as_nobody.h"

namespace tallyforge::cli {
namespace {

namespace fs = std::filesystem;

// One pass of Memory Stream as this user, and what the runner says of its power.
std::string runAsThisUser(const std::string& root) {
    RunConditionsRecorder recorder(ConditionsProbe(root), "/tmp", std::chrono::milliseconds(5));
    recorder.runStarted();
    recorder.benchmarkStarted(BenchmarkID::memoryStream);
    (void)recorder.beginPass();
    BenchmarkOutcome outcome;
    outcome.status = OutcomeStatus::ok;
    outcome.score = 100;
    recorder.passFinished(outcome);
    recorder.benchmarkFinished(BenchmarkID::memoryStream);
    recorder.runFinished(false);
    const ResultRecord* record = recorder.result(BenchmarkID::memoryStream);
    if (record == nullptr || record->passes.size() != 1 || record->passes[0].energy.size() != 1)
        return "the pass did not record its one source";
    return std::string(powerStateText(record->power)) + "|" +
           std::string(passEnergyStatusName(record->passes[0].energy[0].status)) + "|" +
           powerText(runPowerOf(recorder, {BenchmarkID::memoryStream}));
}

std::string runAsNobody(const std::string& root) {
    return testing_support::answerAsNobody([&]() -> std::string {
        if (::access((root + "/sys/class/powercap/intel-rapl:0/name").c_str(), R_OK) != 0)
            return "skip: the tree is not readable by user 65534";
        return runAsThisUser(root);
    });
}

TEST(PowerPermissionReport, ARootOnlyCounterSaysNeedsPermissionWithItsHint) {
    auto made = createScratchDirectory(userTemporaryDirectory(),
                                       "tallyforge-permission-report-" + std::to_string(::getpid()));
    ASSERT_TRUE(made) << made.error().description;
    const std::string root = made->path().string();
    const fs::path zone = made->path() / "sys/class/powercap/intel-rapl:0";
    fs::create_directories(zone);
    std::ofstream(zone / "name") << "package-0\n";
    std::ofstream(zone / "max_energy_range_uj") << "262143328850\n";
    const std::string counter = (zone / "energy_uj").string();
    std::ofstream(counter) << "1000\n";
    // As the kernel has it: everything readable by all but the counter, its owner's alone
    // (mode 000 for an unprivileged owner, who may read its own 0400 file).
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_directory()) ::chmod(entry.path().c_str(), 0755);
    ::chmod(root.c_str(), 0755);
    const bool asRoot = ::geteuid() == 0;
    ASSERT_EQ(::chmod(counter.c_str(), asRoot ? 0400 : 0000), 0);
    std::string answer;
    if (asRoot) {
        answer = runAsNobody(root);
    } else if (const int fd = ::open(counter.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::close(fd);
        answer = "skip: this user opens a file it has no permission for (a capability?)";
    } else {
        answer = runAsThisUser(root);
    }
    ::chmod(counter.c_str(), 0644);  // so the tree can be removed by whoever made it
    if (answer.starts_with("skip: ")) GTEST_SKIP() << answer.substr(6);
    PowerMeterInfo meter;
    meter.interface = PowerInterface::powercap;
    meter.path = counter;
    EXPECT_EQ(answer,
              "Needs permission|needs permission|Power: Needs permission. " + permissionHint(meter) + "\n");
}

}  // namespace
}  // namespace tallyforge::cli
