#include "workloads/storage/stoppable_sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(StoppableSyncTest, AnFsyncFailureCarriesTheSystemText) {
    const auto result = synchronizeUnlessStopped(-1, 4096, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), makePosixError("synchronize", EBADF));
}

}  // namespace
}  // namespace tallyforge
