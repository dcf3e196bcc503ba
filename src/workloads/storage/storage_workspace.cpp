/*
 * Gives a storage test its scratch directory and picks its file size from the free space on a
 * volume. System call failures come back as PosixError values, with errno read right after the
 * call that set it.
 */
#include "workloads/storage/storage_workspace.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>
#include <string>

#include "platform/uuid.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

}  // namespace

Expected<ScratchDirectory, PosixError> makeTemporaryDirectory(
    const std::filesystem::path& temporaryDirectory) {
    // A fresh UUID per call keeps tests that share a temporary directory apart.
    return createScratchDirectory(temporaryDirectory, std::string(kScratchPrefix) + makeUuidV4().text());
}

Expected<ScratchDirectory, PosixError> makeTemporaryDirectory() {
    return makeTemporaryDirectory(userTemporaryDirectory());
}

std::int64_t diskSpeedFileSize(std::optional<std::int64_t> availableBytes) {
    if (!availableBytes) return kGiB;
    // Checked from the largest down, so the first match wins: 50 GiB free gives 4 GiB. In these
    // three tiers the file takes at most a twelfth of the free space.
    if (*availableBytes >= 96 * kGiB) return 8 * kGiB;
    if (*availableBytes >= 48 * kGiB) return 4 * kGiB;
    if (*availableBytes >= 24 * kGiB) return 2 * kGiB;
    return kGiB;
}

Expected<std::int64_t, PosixError> diskSpeedFileSize(const std::filesystem::path& directory) {
    struct statvfs volume {};
    if (::statvfs(directory.c_str(), &volume) != 0) return unexpected(posixFailure("statvfs"));
    // A file system without a block size or blocks (a pseudo file system) reports no capacity.
    std::optional<std::int64_t> available;
    if (volume.f_frsize != 0 && volume.f_blocks != 0) {
        const auto limit = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
        const unsigned long long blocks = volume.f_bavail;
        const unsigned long long size = volume.f_frsize;
        // Dividing first keeps the product from wrapping round: with 4096-byte units, more than
        // 2^51 - 1 blocks saturate at the largest int64, which still selects 8 GiB.
        available = blocks > limit / size ? std::numeric_limits<std::int64_t>::max()
                                          : static_cast<std::int64_t>(blocks * size);
    }
    return diskSpeedFileSize(available);
}

PosixError posixFailure(std::string_view operation) {
    const int code = errno;  // before anything below can change it
    return makePosixError(operation, code);
}

}  // namespace tallyforge::BenchmarkRunner
