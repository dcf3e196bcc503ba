/*
 * Builds the surroundings the storage tests run in and reads back what a benchmark left there.
 * TestDirectory and SmallVolume each tie something on the machine to the life of an object: a
 * directory tree, or a mount inside one. SmallVolume::mount makes a working directory and a mount
 * point, then either mounts tmpfs or formats an ext4 image, binds it to a loop device and mounts
 * that. A step that fails there returns its reason as text. The remaining helpers inspect files
 * and print values for failed assertions.
 */
#include "storage_test_support.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>

#include "platform/file_descriptor.h"
#include "platform/posix_error.h"
#include "platform/temp_directory.h"
#include "workloads/storage/storage_workspace.h"

extern char** environ;

namespace tallyforge::testing {
namespace {

// mkdtemp writes the chosen name over the six X characters, so pattern is both the template and
// the result. A failure throws, since the constructor that calls this has no return value to
// report it with.
std::filesystem::path makeUniqueDirectory(const std::filesystem::path& parent) {
    std::string pattern = (parent / "tf-storage-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp in " + parent.string() + ": " + systemErrorText(errno));
    }
    return pattern;
}

std::string why(const std::string& step, int code) {
    return step + ": " + systemErrorText(code);
}

// Runs a program quietly; returns its exit status or -1.
int runQuietly(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first element must be a path to the program. It
    // returns the error number itself instead of setting errno.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait before the child ends. Without the retry, status would still
    // be 0 and would read as a successful exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit status and gives -1, which the caller treats as a
    // failure like any other nonzero result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> findProgram(std::initializer_list<const char*> candidates) {
    for (const char* candidate : candidates) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

struct LoopDevice {
    std::string path;
    FileDescriptor fd;  // keeps the device attached until the mount holds it
};

// Attaches `image` to a free loop device that detaches itself once unmounted and closed.
Expected<LoopDevice, std::string> attachLoop(int imageFd) {
    const FileDescriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control) return unexpected(why("open /dev/loop-control", errno));
    // Another process may take the device we were offered between the two calls; ask again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int number = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (number < 0) return unexpected(why("LOOP_CTL_GET_FREE", errno));
        std::string device = "/dev/loop" + std::to_string(number);
        FileDescriptor loop(::open(device.c_str(), O_RDWR | O_CLOEXEC));
        if (!loop) return unexpected(why("open " + device, errno));
        loop_config config{};
        config.fd = static_cast<std::uint32_t>(imageFd);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop.get(), LOOP_CONFIGURE, &config) == 0) {
            return LoopDevice{std::move(device), std::move(loop)};
        }
        // LOOP_CTL_GET_FREE names a free device without reserving it, and EBUSY means someone else
        // has bound it since. The descriptor then closes at the end of this pass and the next pass
        // asks for a number again; a different error ends the search at once.
        if (errno != EBUSY) return unexpected(why("LOOP_CONFIGURE " + device, errno));
    }
    return unexpected(std::string("no free loop device"));
}

}  // namespace

TestDirectory::TestDirectory() : TestDirectory(userTemporaryDirectory()) {}
TestDirectory::TestDirectory(const std::filesystem::path& parent) : path_(makeUniqueDirectory(parent)) {}
TestDirectory::~TestDirectory() {
    // The path is empty once the directory has been moved to another TestDirectory, which then has
    // the duty to remove it.
    if (!path_.empty()) removeTree(path_);
}

std::vector<std::string> scratchEntries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a directory that cannot be opened gives no entries instead of
    // an exception, so an empty result does not prove that the directory exists.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(BenchmarkRunner::kScratchPrefix)) names.push_back(name);
    }
    return names;
}

std::filesystem::path onlyScratchDirectory(const std::filesystem::path& directory) {
    const auto names = scratchEntries(directory);
    return names.size() == 1 ? directory / names.front() : std::filesystem::path();
}

::testing::AssertionResult repeatsPatternBlock(const std::vector<char>& bytes, std::int64_t size,
                                               std::int64_t block, BenchmarkRunner::TestPattern pattern) {
    if (static_cast<std::int64_t>(bytes.size()) != size) {
        return ::testing::AssertionFailure() << "file holds " << bytes.size() << " bytes, not " << size;
    }
    std::vector<std::byte> expected(static_cast<std::size_t>(block));
    BenchmarkRunner::fillTestPattern(expected, pattern);
    // Each comparison reads a whole block, so size has to be a multiple of block. With 4 MiB and 1
    // MiB the offsets are 0, 1, 2 and 3 MiB, and the length check above keeps the last block
    // inside bytes.
    for (std::int64_t offset = 0; offset < size; offset += block) {
        if (std::memcmp(bytes.data() + offset, expected.data(), static_cast<std::size_t>(block)) != 0) {
            return ::testing::AssertionFailure() << "the block at offset " << offset << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<char> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<char> data(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    return data;
}

bool onDiskFilesystem(const std::filesystem::path& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) return false;
    return fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == XFS_SUPER_MAGIC;
}

Expected<SmallVolume, std::string> SmallVolume::mount(VolumeKind kind, std::int64_t bytes) {
    // Each early return below destroys this object, which removes the working directory. mounted_
    // is still false at that point, so no unmount is tried.
    SmallVolume volume;
    volume.work_.emplace();
    volume.root_ = volume.work_->path() / "mnt";
    if (::mkdir(volume.root_.c_str(), 0700) != 0) return unexpected(why("mkdir", errno));

    if (kind == VolumeKind::tmpfs) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", volume.root_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            return unexpected(why("mount tmpfs", errno));
        }
        volume.mounted_ = true;
        return volume;
    }

    const auto mkfs = findProgram({"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"});
    if (!mkfs) return unexpected(std::string("mkfs.ext4 not installed (e2fsprogs)"));
    const std::filesystem::path image = volume.work_->path() / "volume.img";
    const FileDescriptor imageFd(::open(image.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!imageFd) return unexpected(why("create image", errno));
    if (::ftruncate(imageFd.get(), bytes) != 0) return unexpected(why("size image", errno));
    // A 16 MiB image becomes 4096 blocks of 4096 bytes. "-m 0" holds none of them back for root,
    // and "-F" lets mkfs format a regular file.
    if (runQuietly({*mkfs, "-q", "-F", "-b", "4096", "-m", "0", image.string()}) != 0) {
        return unexpected(std::string("mkfs.ext4 failed"));
    }
    // The loop device keeps its own reference to the image, so imageFd may close when this
    // function returns.
    auto device = attachLoop(imageFd.get());
    if (!device) return unexpected(device.error());
    // Once mounted, closing our descriptor leaves the mount as the device's only user, so the
    // unmount detaches it; if the mount fails, closing it detaches the device at once.
    if (::mount(device->path.c_str(), volume.root_.c_str(), "ext4", 0, "") != 0) {
        return unexpected(why("mount ext4 on " + device->path, errno));
    }
    volume.mounted_ = true;
    return volume;
}

SmallVolume::SmallVolume(SmallVolume&& other) noexcept
    : work_(std::move(other.work_)), root_(std::move(other.root_)), mounted_(other.mounted_) {
    // A moved-from optional still holds a value, so it is reset by hand. Clearing mounted_ leaves
    // a single owner that unmounts.
    other.work_.reset();
    other.mounted_ = false;
}

// The unmount has to come first. work_ is destroyed after this body, and its removal of the tree
// would otherwise reach into the volume while it is still mounted.
SmallVolume::~SmallVolume() {
    // MNT_DETACH: a test that failed with a file still open must not leave the mount behind.
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
}

std::ostream& operator<<(std::ostream& out, const ProbeEvent& event) {
    // The checkpoint's value is the index, so the names must follow the order of
    // StorageCheckpoint. A wroteUnit event with count 3 prints as "wroteUnit(3)".
    static constexpr const char* names[] = {"scratchCreated", "wroteUnit", "writePhaseEnded", "readUnit",
                                            "readPhaseEnded"};
    return out << names[static_cast<int>(event.checkpoint)] << "(" << event.count << ")";
}

std::string nameOf(StorageBenchmark benchmark) {
    switch (benchmark) {
        case StorageBenchmark::sequential:
            return "sequential";
        case StorageBenchmark::realSpeed:
            return "realSpeed";
        case StorageBenchmark::random:
            return "random";
    }
    return "";
}

}  // namespace tallyforge::testing

namespace tallyforge {

// GoogleTest finds this function by argument-dependent lookup, so it has to stand in the namespace
// of BenchmarkOutcome and not in tallyforge::testing.
void PrintTo(const BenchmarkOutcome& outcome, std::ostream* stream) {
    std::ostream& out = *stream;
    out << "{" << rawValue(outcome.status) << ", score " << outcome.score << ", " << outcome.primary.label
        << "=" << outcome.primary.value << " " << outcome.primary.unit;
    if (outcome.secondary) {
        out << ", " << outcome.secondary->label << "=" << outcome.secondary->value << " "
            << outcome.secondary->unit;
    }
    out << ", " << outcome.duration << " s, \"" << outcome.detail << "\"}";
}

}  // namespace tallyforge

// The allocation-failure tests ask for more memory than exists; under AddressSanitizer that must
// come back as a refused allocation, as it does without it, instead of ending the process.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer looks the hook up by this name
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
