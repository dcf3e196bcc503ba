#include "platform/memory_release.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tallyforge {
namespace {

constexpr std::size_t kPages = 64;

// This process's resident kilobytes of the mapping that starts at `start` (/proc/self/smaps).
long residentKilobytes(const void* start) {
    std::ifstream smaps("/proc/self/smaps");
    char range[64];
    std::snprintf(range, sizeof range, "%lx-",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(start)));
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind(range, 0) == 0) inside = true;
        if (inside && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
    }
    return -1;
}

// A read-only private mapping of a file of kPages pages, every byte read once, as the program's
// embedded resources are.
class ReadOnlyMapping : public ::testing::Test {
protected:
    void SetUp() override {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        char name[] = "/tmp/tallyforge-pages-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        unlink(name);
        bytes_.resize(kPages * page_);
        for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<char>(i * 7 + i / 4093);
        ASSERT_EQ(write(fd, bytes_.data(), bytes_.size()), static_cast<ssize_t>(bytes_.size()));
        data_ = static_cast<const char*>(mmap(nullptr, bytes_.size(), PROT_READ, MAP_PRIVATE, fd, 0));
        close(fd);
        ASSERT_NE(data_, MAP_FAILED);
        ASSERT_EQ(std::string(data_, bytes_.size()), bytes_);  // reads every page
    }
    void TearDown() override {
        if (data_ != MAP_FAILED) munmap(const_cast<char*>(data_), bytes_.size());
    }
    std::size_t page_ = 4096;
    std::string bytes_;
    const char* data_ = static_cast<const char*>(MAP_FAILED);
};

TEST_F(ReadOnlyMapping, ReleasedPagesLeaveTheProcessAndReadBackTheSame) {
    const long before = residentKilobytes(data_);
    ASSERT_GE(before, static_cast<long>(kPages * page_ / 1024));
    releaseReadOnlyPages(data_, bytes_.size());
    EXPECT_EQ(residentKilobytes(data_), 0);
    EXPECT_EQ(std::string(data_, bytes_.size()), bytes_);
}

// Only whole pages inside the range go: the pages at its ends may hold other data still in use.
TEST_F(ReadOnlyMapping, PagesCutByTheRangeStay) {
    releaseReadOnlyPages(data_ + 1, 3 * page_ - 2);  // pages 0 and 2 partly, page 1 whole
    EXPECT_EQ(residentKilobytes(data_), static_cast<long>((kPages - 1) * page_ / 1024));
    releaseReadOnlyPages(data_ + 10, page_ - 20);  // no whole page
    EXPECT_EQ(residentKilobytes(data_), static_cast<long>((kPages - 1) * page_ / 1024));
    EXPECT_EQ(std::string(data_, bytes_.size()), bytes_);
}

}  // namespace
}  // namespace tallyforge
