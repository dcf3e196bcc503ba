// "Needs permission" as the kernel gives it: a RAPL counter readable by root only, read by a
// real unprivileged user. Root reads a mode-000 file anyway, so as root the check runs in a
// child process that has dropped to "nobody" (uid and gid 65534, no groups, no capabilities).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "power_fixture.h"
#include "probes/power_meters.h"
#include "support/as_nobody.h"

namespace tallyforge {
namespace {

using PowerTest::CopiedTree;

// What an unprivileged user sees of the tree: "" when the counter needs permission and the
// rest of the zone reads, else what went wrong. Starts with "skip: " when the check cannot run:
// a user who opens the counter anyway holds a capability (`openedMeansSkip`), except one who
// has just given up every privilege.
std::string checkAsThisUser(const std::string& root, const std::string& counter, bool openedMeansSkip) {
    if (::access((root + "/sys/class/powercap/intel-rapl:0/name").c_str(), R_OK) != 0) {
        return "skip: the fixture tree is not readable by uid " + std::to_string(::geteuid());
    }
    if (const int fd = ::open(counter.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::close(fd);
        if (!openedMeansSkip)
            return "user " + std::to_string(::geteuid()) + " opened a file only root may read";
        return "skip: this user opens a file it has no permission for (a capability?)";
    }
    const PowerMeters meters = findPowerMeters(root);
    if (meters.size() != 1) return "expected one zone, found " + std::to_string(meters.size());
    if (meters[0]->info().name != "package-0")
        return "the zone's name did not read: " + meters[0]->info().name;
    const PowerReading reading = meters[0]->read();
    if (powerStateOf(reading) != PowerState::needsPermission) {
        return "the counter reads as " + std::string(powerStateText(powerStateOf(reading)));
    }
    if (powerStateOf(meters) != PowerState::needsPermission) return "the machine is not \"Needs permission\"";
    const std::string description = describePowerMeters(meters);
    if (description != "intel-rapl:0 package-0 cpuPackage powercap energy: Needs permission\n  " +
                           permissionHint(meters[0]->info()) + "\n") {
        return "described as: " + description;
    }
    return "";
}

std::string checkAsNobody(const std::string& root, const std::string& counter) {
    return testing_support::answerAsNobody([&] { return checkAsThisUser(root, counter, false); });
}

TEST(PowerPermission, RootOnlyCounterNeedsPermissionForAnUnprivilegedUser) {
    const CopiedTree tree("amd-zen");
    const std::string root = tree.root();
    const std::string counter = tree.file("sys/class/powercap/intel-rapl:0/energy_uj").string();
    // The tree as the kernel has it: directories and other attributes readable by all, the
    // counter by its owner only (root, when root runs the test; mode 000 otherwise, since an
    // unprivileged owner may read its own 0400 file).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_directory()) ::chmod(entry.path().c_str(), 0755);
    }
    ::chmod(root.c_str(), 0755);
    const bool asRoot = ::geteuid() == 0;
    ASSERT_EQ(::chmod(counter.c_str(), asRoot ? 0400 : 0000), 0);
    const std::string answer = asRoot ? checkAsNobody(root, counter) : checkAsThisUser(root, counter, true);
    ::chmod(counter.c_str(), 0644);  // so the tree can be removed by whoever made it
    if (answer.starts_with("skip: ")) GTEST_SKIP() << answer.substr(6);
    EXPECT_EQ(answer, "");
}

}  // namespace
}  // namespace tallyforge
