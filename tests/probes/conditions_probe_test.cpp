// Run conditions from fixture trees: a laptop on battery with powersave, a virtual machine with
// steal time, and a machine that exposes nothing (every fact absent, nothing thrown).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/temp_directory.h"
#include "probes/conditions_probe.h"
#include "probes/frequency_sampler.h"

namespace tallyforge {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const std::string& name) {
    return fs::path(TALLYFORGE_TEST_DATA_DIR) / "fixtures/conditions" / name;
}

// The probe is given the root of a tree, so the expected figures below come from fixture files and
// do not depend on the machine that runs the tests.
ConditionsProbe probeOf(const std::string& name) {
    return ConditionsProbe(fixture(name).string());
}

// The 64-bit type matters: 8000000 * 1024 is 8192000000, which does not fit a 32-bit int.
constexpr std::int64_t kKiB = 1024;

TEST(ConditionsProbe, LaptopOnBatteryWithPowersave) {
    const ConditionsProbe probe = probeOf("laptop");
    // The last field is the inverse of the file it comes from: no_turbo reads 1, so the setting is
    // false.
    EXPECT_EQ(probe.cpuSettings(),
              (CPUSettings{{{"policy0", "powersave", "power"}, {"policy1", "powersave", "power"}},
                           false}));  // intel_pstate no_turbo = 1
    EXPECT_EQ(probe.powerSource(), (PowerSource{false, true}));
    EXPECT_EQ(probe.machineCPUTimes(), (MachineCPUTimes{9385, 1335, 0}));
    EXPECT_EQ(probe.processCPUTicks(), std::optional<std::uint64_t>(300));
    EXPECT_EQ(probe.throttleCounts(), (ThrottleCounts{7, 20}));
    // Only the first flags line counts; this one has no "hypervisor".
    EXPECT_EQ(probe.machine(),
              (MachineFacts{false, std::nullopt, "6.1.0-13-amd64", 8000000 * kKiB, 1048576 * kKiB, 0.52}));
    // The range spans the tree's frequency files, lowest first. The sampler test further down
    // expects the same pair from the same files.
    EXPECT_EQ(readFrequencyRange(probe.frequencyFiles()), (FrequencyRange{1200, 2800}));
}

TEST(ConditionsProbe, VirtualMachineWithStealAndNoCPUFrequencyControl) {
    const ConditionsProbe probe = probeOf("vm");
    EXPECT_EQ(probe.cpuSettings(), CPUSettings{});
    // A mouse's battery does not power the machine.
    EXPECT_EQ(probe.powerSource(), PowerSource{});
    EXPECT_EQ(probe.machineCPUTimes(), (MachineCPUTimes{10000, 5000, 2000}));
    // A command name holding ") " does not shift the fields.
    EXPECT_EQ(probe.processCPUTicks(), std::optional<std::uint64_t>(1500));
    EXPECT_EQ(probe.throttleCounts(), ThrottleCounts{});
    EXPECT_EQ(probe.machine(), (MachineFacts{true, "QEMU", "5.10.0-26-cloud-amd64", 1000000 * kKiB, 0, 3.5}));
    EXPECT_TRUE(probe.frequencyFiles().empty());
    EXPECT_EQ(probe.storage("/var/tmp"), (StorageFacts{"/var/tmp", "ext4", "vda", std::nullopt, true}));
}

TEST(ConditionsProbe, MachineExposingNothingGivesAbsentFacts) {
    const ConditionsProbe probe = probeOf("empty");
    EXPECT_EQ(probe.cpuSettings(), CPUSettings{});
    EXPECT_EQ(probe.powerSource(), PowerSource{});
    // An empty optional keeps "could not be read" apart from a measured zero, such as the third
    // figure of the laptop's times.
    EXPECT_EQ(probe.machineCPUTimes(), std::nullopt);
    EXPECT_EQ(probe.processCPUTicks(), std::nullopt);
    EXPECT_EQ(probe.throttleCounts(), ThrottleCounts{});
    EXPECT_EQ(probe.machine(), MachineFacts{});
    // The directory asked for is handed back even when nothing could be learned about it, so the
    // facts still say what they are about.
    EXPECT_EQ(probe.storage("/var/tmp"),
              (StorageFacts{"/var/tmp", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(readFrequencyRange(probe.frequencyFiles()), std::nullopt);
}

// One directory and the facts expected for it in the laptop tree. The name becomes part of the
// test's name, so it must be unique and hold just letters, digits and underscores.
struct StorageCase {
    const char* name;
    const char* directory;
    StorageFacts facts;
};

class ConditionsProbeStorage : public ::testing::TestWithParam<StorageCase> {};

TEST_P(ConditionsProbeStorage, FindsTheMountAndTheDiskUnderIt) {
    EXPECT_EQ(probeOf("laptop").storage(GetParam().directory), GetParam().facts);
}

// The disk facts that several cases share. The directory is left empty here because storage()
// reports the one it was asked about; at() fills it in on a copy.
const StorageFacts kNVMe{"", "ext4", "nvme0n1", "Samsung SSD 980 PRO 1TB", false};

StorageFacts at(const char* directory, StorageFacts facts) {
    facts.directory = directory;
    return facts;
}

INSTANTIATE_TEST_SUITE_P(
    Laptop, ConditionsProbeStorage,
    ::testing::Values(
        // The root mount on a partition: the disk is the partition's parent.
        StorageCase{"rootOnPartition", "/home/someone/tallyforge-scratch",
                    at("/home/someone/tallyforge-scratch", kNVMe)},
        // An anonymous device number (tmpfs) has no disk.
        StorageCase{"tmpfs", "/tmp/scratch",
                    StorageFacts{"/tmp/scratch", "tmpfs", std::nullopt, std::nullopt, std::nullopt}},
        // "/tmpx" is not under "/tmp".
        StorageCase{"prefixIsNotAMountPoint", "/tmpx/scratch", at("/tmpx/scratch", kNVMe)},
        // Escaped blanks in the mount table.
        StorageCase{"escapedMountPoint", "/srv/my files/x", at("/srv/my files/x", kNVMe)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageCacheResidency, AbsentForWhatIsNotAReadableFile) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const fs::path base = fs::temp_directory_path() / ("tallyforge-residency-" + std::to_string(::getpid()));
    ASSERT_TRUE(createDirectories(base));
    const fs::path empty = base / "empty";
    std::ofstream(empty).close();
    EXPECT_EQ(pageCacheResidency(base / "missing"), std::nullopt);
    // The result is a share of the file's pages, and a file of zero bytes has none to take a share
    // of, so it is absent and not 0 or 1.
    EXPECT_EQ(pageCacheResidency(empty), std::nullopt);
    EXPECT_EQ(pageCacheResidency(base), std::nullopt);
    removeTree(base);
}

TEST(PageCacheResidency, FileJustWrittenIsCachedAndDroppedPagesAreNot) {
    const fs::path base =
        fs::temp_directory_path() / ("tallyforge-residency-w-" + std::to_string(::getpid()));
    ASSERT_TRUE(createDirectories(base));
    const fs::path file = base / "data.bin";
    // One MiB, written four times below. With 4 KiB pages that makes 1024 pages, enough that a few
    // stray ones hardly move the share.
    const std::string block(1 << 20, 'x');
    {
        // The stream must be closed before the file is measured, or its last bytes could still sit
        // in the stream's own buffer. The inner block sees to that.
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 4; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    const auto written = pageCacheResidency(file);
    ASSERT_TRUE(written.has_value());
    // The kernel may evict or keep single pages as it likes, so the test asks which side of one
    // half the share falls on and not for exactly 1 or 0.
    EXPECT_GT(*written, 0.5);
    if (!onMemoryFilesystem(base)) {
        // Clean pages that are told to go are gone; a RAM filesystem keeps them, being their home.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The kernel does not drop dirty pages on this advice. Without the sync first, much of the
        // file could stay cached and the second measurement would come out high.
        ASSERT_EQ(::fdatasync(fd), 0);
        // A length of 0 means up to the end of the file. The call returns the error number itself
        // and does not set errno, hence the comparison with 0.
        ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
        ::close(fd);
        // Measuring must not read the file in, or the pages just dropped would be back by the time
        // they are counted.
        const auto dropped = pageCacheResidency(file);
        ASSERT_TRUE(dropped.has_value());
        EXPECT_LT(*dropped, 0.5);
    }
    removeTree(base);
}

TEST(FrequencySampler, TakesAFirstSampleAndStopsAtOnceEvenWithALongPeriod) {
    const auto started = std::chrono::steady_clock::now();
    // With a period of one hour, a range can come from the first sample alone, and finish() has to
    // interrupt the wait instead of sitting it out. The 30 s limit below is loose enough for a
    // slow machine.
    FrequencySampler sampler(probeOf("laptop").frequencyFiles(), std::chrono::hours(1));
    EXPECT_EQ(sampler.finish(), (FrequencyRange{1200, 2800}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));  // no hour-long sleep
    EXPECT_EQ(sampler.finish(), (FrequencyRange{1200, 2800}));                        // stable once finished
}

TEST(FrequencySampler, UnreadableFilesGiveNoRange) {
    // The list has an entry here, unlike in the next test, but no value can be read from it. The
    // result is then no range at all, not a range of zeros.
    FrequencySampler sampler({fixture("empty") / "cpu0/scaling_cur_freq"}, std::chrono::milliseconds(1));
    EXPECT_EQ(sampler.finish(), std::nullopt);
}

TEST(FrequencySampler, WithoutFilesStartsNoThreadAndReportsNothing) {
    FrequencySampler sampler({}, std::chrono::milliseconds(1));
    EXPECT_EQ(sampler.finish(), std::nullopt);
}

}  // namespace
}  // namespace tallyforge
