/*
 * Exercises FileHandle and createEmptyFile on real files in a scratch directory, comparing both
 * return values and the bytes left on disk. The fixture prepares the directory and offers plain
 * stream helpers, so file contents are set up and read back without the code under test. Errors
 * are compared as a whole PosixError, which pins the errno value together with the wording that
 * names the failed operation.
 */
#include "platform/file_handle.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/temp_directory.h"

namespace tallyforge {
namespace {

// The span refers to the string's own storage. Passing bytes("XY") straight into a call works
// because the temporary string lives until that full expression ends; a stored span would dangle.
std::span<const std::byte> bytes(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

class FileHandleTest : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running at the same time apart. A failed
    // ASSERT here makes GoogleTest skip the test body, so tests can rely on the directory.
    void SetUp() override {
        auto made = createScratchDirectory(userTemporaryDirectory(),
                                           "tf-file-handle-test-" + std::to_string(::getpid()));
        ASSERT_TRUE(made.has_value()) << made.error().description;
        directory = std::move(*made);
    }
    std::string contents(const std::filesystem::path& file) const {
        std::ifstream in(file, std::ios::binary);
        // The empty braces are the end-of-stream iterator. A file that cannot be opened reads as
        // an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write(const std::filesystem::path& file, const std::string& text) const {
        std::ofstream(file, std::ios::binary) << text;
    }

    ScratchDirectory directory;
    std::filesystem::path file() const { return directory.path() / "f.bin"; }
};

TEST_F(FileHandleTest, OpeningAMissingFileFailsWithTheSystemText) {
    // Opening for writing must not create the file, which is why other tests make it first.
    auto writing = FileHandle::openForWriting(file());
    ASSERT_FALSE(writing.has_value());
    EXPECT_EQ(writing.error(), (PosixError{ENOENT, "open for writing failed: No such file or directory"}));
    auto reading = FileHandle::openForReading(file());
    ASSERT_FALSE(reading.has_value());
    EXPECT_EQ(reading.error(), (PosixError{ENOENT, "open for reading failed: No such file or directory"}));
}

TEST_F(FileHandleTest, WritesInPlaceAtItsPositionWithoutTruncating) {
    write(file(), "abcdefgh");
    auto handle = FileHandle::openForWriting(file());
    ASSERT_TRUE(handle.has_value());
    ASSERT_TRUE(handle->writeAll(bytes("XY")).has_value());
    // Writing XY replaces ab and leaves the position at 2. After the seek to 6, Z replaces g and
    // the position becomes 7, while the bytes between and the final h stay.
    ASSERT_TRUE(handle->seek(6).has_value());
    ASSERT_TRUE(handle->writeAll(bytes("Z")).has_value());
    EXPECT_EQ(handle->position(), 7);
    ASSERT_TRUE(handle->synchronize().has_value());
    ASSERT_TRUE(handle->close().has_value());
    EXPECT_EQ(contents(file()), "XYcdefZh");
}

TEST_F(FileHandleTest, ReadsUpToTheRequestOrTheEndOfTheFile) {
    write(file(), "0123456789");
    auto handle = FileHandle::openForReading(file());
    ASSERT_TRUE(handle.has_value());
    std::array<std::byte, 4> into{};
    struct Step {
        std::uint64_t seek;
        std::size_t got;
        char first;
    };
    // The file has 10 bytes and the buffer 4, so 2 remain from offset 8. At 10 and 99 the result
    // is a successful 0, not an error, and the last step shows that the handle still reads after
    // going past the end.
    for (const Step& step :
         {Step{0, 4, '0'}, Step{8, 2, '8'}, Step{10, 0, 0}, Step{99, 0, 0}, Step{3, 4, '3'}}) {
        ASSERT_TRUE(handle->seek(step.seek).has_value());
        auto got = handle->readUpTo(into);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, step.got) << step.seek;
        // After a read of 0 bytes the buffer still holds older data, so its first byte says
        // nothing.
        if (step.got > 0) {
            EXPECT_EQ(static_cast<char>(into[0]), step.first) << step.seek;
        }
    }
}

TEST_F(FileHandleTest, FailuresNameTheOperation) {
    write(file(), "x");
    auto handle = FileHandle::openForReading(file());
    ASSERT_TRUE(handle.has_value());
    // 2^63 is one more than a signed 64-bit file offset can hold.
    auto far = handle->seek(std::uint64_t{1} << 63);
    ASSERT_FALSE(far.has_value());
    EXPECT_EQ(far.error(), (PosixError{EINVAL, "seek failed: Invalid argument"}));

    auto denied = handle->writeAll(bytes("y"));  // opened for reading only
    ASSERT_FALSE(denied.has_value());
    EXPECT_EQ(denied.error(), (PosixError{EBADF, "write failed: Bad file descriptor"}));

    // Later operations on a closed handle must report an error.
    ASSERT_TRUE(handle->close().has_value());
    auto synced = handle->synchronize();
    ASSERT_FALSE(synced.has_value());
    EXPECT_EQ(synced.error(), (PosixError{EBADF, "synchronize failed: Bad file descriptor"}));
    std::array<std::byte, 1> into{};
    EXPECT_FALSE(handle->readUpTo(into).has_value());
}

// Past the file-size limit write(2) first writes what fits (a short write), then fails with
// EFBIG: the handle must continue after the short write and report the real failure.
TEST_F(FileHandleTest, ContinuesAfterAShortWriteAndReportsWhatStoppedIt) {
    ASSERT_TRUE(createEmptyFile(file()));
    auto handle = FileHandle::openForWriting(file());
    ASSERT_TRUE(handle.has_value());
    const std::string data(16384, 'q');

    struct sigaction ignore {};
    struct sigaction previous {};
    // The default action of SIGXFSZ ends the process; with the signal ignored, write returns EFBIG
    // instead.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit limited = original;
    // Just the soft limit is lowered, since an unprivileged process could not raise a lowered hard
    // limit again. Of the 16384 bytes, 10000 fit.
    limited.rlim_cur = 10000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit and the signal action apply to the whole process, and a failed ASSERT leaves the
    // test at once. The result is therefore kept and checked after both are restored.
    auto written = handle->writeAll(bytes(data));
    ::setrlimit(RLIMIT_FSIZE, &original);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), (PosixError{EFBIG, "write failed: File too large"}));
    // The position counts the bytes that reached the file, even though writeAll as a whole failed.
    EXPECT_EQ(handle->position(), 10000);
    EXPECT_EQ(std::filesystem::file_size(file()), 10000u);
}

TEST_F(FileHandleTest, CreateEmptyFileReplacesAFileOrALinkWithoutFollowingIt) {
    write(file(), "old");
    EXPECT_TRUE(createEmptyFile(file()));
    EXPECT_EQ(std::filesystem::file_size(file()), 0u);

    const auto target = directory.path() / "target";
    write(target, "keep");
    const auto link = directory.path() / "link";
    std::filesystem::create_symlink(target, link);
    EXPECT_TRUE(createEmptyFile(link));
    // The link itself gives way to a regular file, and its target keeps its text.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(contents(target), "keep");

    // A missing parent directory is a failure; it is not created.
    EXPECT_FALSE(createEmptyFile(directory.path() / "missing" / "f.bin"));
}

}  // namespace
}  // namespace tallyforge
