#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/records.h"
#include "platform/expected.h"
#include "scoped_environment.h"
#include "workloads/storage/storage_probe.h"
#include "workloads/storage/test_pattern.h"

namespace tallyforge::testing {

// A fresh directory on the volume of the user's temporary directory (or below `parent`),
// removed with its contents when the holder dies.
class TestDirectory {
public:
    TestDirectory();
    explicit TestDirectory(const std::filesystem::path& parent);
    ~TestDirectory();
    TestDirectory(TestDirectory&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TestDirectory& operator=(TestDirectory&&) = delete;
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Names of the scratch directories ("Tallyforge-...") directly inside `directory`.
std::vector<std::string> scratchEntries(const std::filesystem::path& directory);

// The one scratch directory inside `directory`, or an empty path.
std::filesystem::path onlyScratchDirectory(const std::filesystem::path& directory);

// The whole contents of a file (empty if it cannot be read).
std::vector<char> readFile(const std::filesystem::path& file);

// Whether `bytes` is exactly `size` long and every `block`-sized piece of it is the block that
// fillTestPattern makes with `pattern` (what the write phases put on disk).
::testing::AssertionResult repeatsPatternBlock(const std::vector<char>& bytes, std::int64_t size,
                                               std::int64_t block, BenchmarkRunner::TestPattern pattern);

// Whether the volume holding `path` is a block-device file system that honours O_DIRECT here.
bool onDiskFilesystem(const std::filesystem::path& path);

// A small file system mounted for one test, unmounted (and its loop device released) when the
// holder dies. Needs the right to mount; `mount` returns why not otherwise.
enum class VolumeKind { ext4Loop, tmpfs };
class SmallVolume {
public:
    static Expected<SmallVolume, std::string> mount(VolumeKind kind, std::int64_t bytes);
    SmallVolume(SmallVolume&& other) noexcept;
    SmallVolume& operator=(SmallVolume&&) = delete;
    ~SmallVolume();
    const std::filesystem::path& root() const { return root_; }

private:
    SmallVolume() = default;
    std::optional<TestDirectory> work_;
    std::filesystem::path root_;
    bool mounted_ = false;
};

// Every checkpoint a workload reported, in order, printable in one assertion.
struct ProbeEvent {
    StorageCheckpoint checkpoint;
    std::int64_t count;
    friend bool operator==(const ProbeEvent&, const ProbeEvent&) = default;
};
std::ostream& operator<<(std::ostream& out, const ProbeEvent& event);

// Records every checkpoint and requests a stop right after `stopAt` (if given), so a test can
// cancel a workload at one exact step.
struct ProbeScript {
    std::optional<ProbeEvent> stopAt;
    std::stop_source source;
    std::vector<ProbeEvent> events;

    StorageProbe probe() {
        return [this](StorageCheckpoint checkpoint, std::int64_t count) {
            events.push_back({checkpoint, count});
            if (stopAt && *stopAt == ProbeEvent{checkpoint, count}) source.request_stop();
        };
    }
};

// Hands out `stamps` (nanoseconds) one per call, then repeats the last, counting every call, so a
// test knows each timed span of a run exactly.
struct ScriptedClock {
    std::vector<std::uint64_t> stamps;
    std::size_t calls = 0;

    StorageClock clock() {
        return [this] {
            const std::size_t index = std::min(calls++, stamps.size() - 1);
            return stamps[index];
        };
    }
};

// Shorthands for the tables: the sizes tests run with.
inline constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// The three storage benchmarks, for tests that run each of them the same way.
enum class StorageBenchmark { sequential, realSpeed, random };
inline constexpr StorageBenchmark kStorageBenchmarks[] = {
    StorageBenchmark::sequential, StorageBenchmark::realSpeed, StorageBenchmark::random};
// "sequential", "realSpeed" or "random", for test names.
std::string nameOf(StorageBenchmark benchmark);

}  // namespace tallyforge::testing

namespace tallyforge {
// So that failed assertions show whole outcomes.
void PrintTo(const BenchmarkOutcome& outcome, std::ostream* out);
}  // namespace tallyforge
