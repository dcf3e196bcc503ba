#include "workloads/storage/stoppable_sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/file_descriptor.h"
#include "storage_test_support.h"

namespace tallyforge {
namespace {

TEST(StoppableSyncTest, MakesTheFileDurableUnlessAStopCameFirst) {
    const testing::TestDirectory directory;
    const FileDescriptor fd(::open((directory.path() / "f.bin").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    const std::vector<char> data(3 << 20, 'x');
    ASSERT_EQ(::write(fd.get(), data.data(), data.size()), static_cast<ssize_t>(data.size()));

    std::stop_source stopped;
    stopped.request_stop();
    const auto cut = synchronizeUnlessStopped(fd.get(), 3 << 20, stopped.get_token(), 1 << 20);
    ASSERT_TRUE(cut.has_value());
    EXPECT_FALSE(*cut);

    const auto whole = synchronizeUnlessStopped(fd.get(), 3 << 20, {}, 1 << 20);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(*whole);
}

// The page-cache census of a whole file from cachestat(2) (Linux 6.5; the headers here may be older,
// the number is the same on every architecture). Absent where the kernel lacks it.
struct PageCensus {
    std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
};

std::optional<PageCensus> pageCensus(int fd) {
    constexpr long cachestatCall = 451;
    struct {
        std::uint64_t offset, length;
    } range{0, 0};
    PageCensus census{};
    if (::syscall(cachestatCall, fd, &range, &census, 0) != 0) return std::nullopt;
    return census;
}

// A stop removes the file next, and removing it waits for every page already on its way to the
// device: a flush that a stop came before must not have sent the file there.
TEST(StoppableSyncTest, AFlushStoppedBeforeItBeganLeavesThePagesUnsent) {
    const testing::TestDirectory directory;
    if (!testing::onDiskFilesystem(directory.path()))
        GTEST_SKIP() << "needs a disk file system (ext4 or XFS)";
    const FileDescriptor fd(::open((directory.path() / "f.bin").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    const std::vector<char> data(8 << 20, 'x');
    ASSERT_EQ(::write(fd.get(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
    const auto before = pageCensus(fd.get());
    if (!before) GTEST_SKIP() << "no cachestat: " << std::strerror(errno);
    ASSERT_GT(before->dirty, 0u);

    std::stop_source stopped;
    stopped.request_stop();
    const auto cut = synchronizeUnlessStopped(fd.get(), 8 << 20, stopped.get_token(), 1 << 20);
    ASSERT_TRUE(cut.has_value());
    EXPECT_FALSE(*cut);
    const auto after = pageCensus(fd.get());
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(after->dirty, 0u) << "the whole file was sent to the device after the stop";

    const auto whole = synchronizeUnlessStopped(fd.get(), 8 << 20, {}, 1 << 20);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(*whole);
    const auto durable = pageCensus(fd.get());
    ASSERT_TRUE(durable.has_value());
    EXPECT_EQ(durable->dirty, 0u);
    EXPECT_EQ(durable->writeback, 0u);
}

TEST(StoppableSyncTest, AnFsyncFailureCarriesTheSystemText) {
    const auto result = synchronizeUnlessStopped(-1, 4096, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), makePosixError("synchronize", EBADF));
}

}  // namespace
}  // namespace tallyforge
