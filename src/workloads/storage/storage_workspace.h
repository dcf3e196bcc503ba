#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/expected.h"
#include "platform/posix_error.h"
#include "platform/temp_directory.h"

namespace tallyforge::BenchmarkRunner {

inline constexpr std::string_view kScratchPrefix = "Tallyforge-";

// A new scratch directory "Tallyforge-<UUID>" inside `temporaryDirectory`, which is created with
// its missing ancestors first. The holder removes the directory with its contents when it dies.
Expected<ScratchDirectory, PosixError> makeTemporaryDirectory(
    const std::filesystem::path& temporaryDirectory);
// The same inside the user's temporary directory.
Expected<ScratchDirectory, PosixError> makeTemporaryDirectory();

// Test-file size for a volume with `availableBytes` free for the user (absent: not reported):
// 8 GiB from 96 GiB, 4 GiB from 48 GiB, 2 GiB from 24 GiB, 1 GiB otherwise or when unknown.
std::int64_t diskSpeedFileSize(std::optional<std::int64_t> availableBytes);
// The same for the volume holding `directory`, from statvfs (f_bavail x f_frsize).
Expected<std::int64_t, PosixError> diskSpeedFileSize(const std::filesystem::path& directory);

// The failure of the system call just made: errno with "<operation> failed: <system text>".
PosixError posixFailure(std::string_view operation);

}  // namespace tallyforge::BenchmarkRunner
