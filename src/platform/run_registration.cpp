#include "platform/run_registration.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/posix_error.h"
#include "platform/runtime_directory.h"

namespace tallyforge {
namespace {

constexpr std::string_view suffix = ".run";

// Up to `limit` bytes of `fd` from `offset`, as far as it has been written.
std::string readFrom(int fd, std::size_t offset, std::size_t limit) {
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset + text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int lockInterrupted(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// A description is one line of printable text.
std::string oneLine(std::string_view text) {
    std::string line;
    for (const char c : text) line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    return line;
}

}  // namespace

RunRegistration::RunRegistration(std::filesystem::path directory, std::filesystem::path file,
                                 FileDescriptor fd, std::string who)
    : directory_(std::move(directory)), file_(std::move(file)), fd_(std::move(fd)), who_(std::move(who)) {}

void RunRegistration::leave() noexcept {
    if (!fd_.valid()) return;
    // Gone from the folder before the lock goes, so nobody takes a live run for a dead one.
    ::unlink(file_.c_str());
    ::rmdir(directory_.c_str());  // refused while anything else is in it
    fd_.reset();
}

RunRegistration::~RunRegistration() {
    leave();
}

RunRegistration::RunRegistration(RunRegistration&& other) noexcept
    : directory_(std::move(other.directory_)),
      file_(std::move(other.file_)),
      fd_(std::move(other.fd_)),
      who_(std::move(other.who_)),
      read_(other.read_) {}

RunRegistration& RunRegistration::operator=(RunRegistration&& other) noexcept {
    if (this == &other) return *this;
    leave();
    directory_ = std::move(other.directory_);
    file_ = std::move(other.file_);
    fd_ = std::move(other.fd_);
    who_ = std::move(other.who_);
    read_ = other.read_;
    return *this;
}

std::string RunRegistration::describeThisProcess(std::string_view program) {
    return std::string(program) + ", process " + std::to_string(::getpid());
}

Expected<RunRegistration, std::string> RunRegistration::enter(const std::filesystem::path& directory,
                                                              std::string_view who) {
    static std::atomic<unsigned> counter{0};
    const std::string name = "run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const std::filesystem::path staging = directory / ("." + name + ".new");
    const std::filesystem::path file = directory / (name + std::string(suffix));
    FileDescriptor fd;
    // The folder may be removed by the run that leaves it empty between its making and the
    // open: then it is made again.
    for (int attempt = 0; attempt < 5 && !fd; ++attempt) {
        if (auto made = ownerOnlyDirectory(directory); !made)
            return unexpected("cannot register the run: " + made.error());
        ::unlink(staging.c_str());  // left by a process of the same number that died here
        fd.reset(::open(staging.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd && errno != ENOENT) break;
    }
    if (!fd)
        return unexpected("cannot register the run in " + directory.string() + ": " + systemErrorText(errno));
    // Locked before it gets its name, so a registered file is never found unlocked while its
    // run goes on.
    const std::string line = oneLine(who) + "\n";
    if (lockInterrupted(fd.get(), LOCK_EX) != 0 || !writeAll(fd.get(), line) ||
        ::rename(staging.c_str(), file.c_str()) != 0) {
        const int code = errno;
        ::unlink(staging.c_str());
        return unexpected("cannot register the run in " + directory.string() + ": " + systemErrorText(code));
    }
    RunRegistration registration(directory, file, std::move(fd), oneLine(who));
    registration.read_ = line.size();
    registration.forEachOther([&](int other, const std::string&) { writeAll(other, line); });
    return registration;
}

template <typename Visit>
void RunRegistration::forEachOther(Visit&& live) const {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory_, error);
    if (error) return;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(suffix) && entry.path() != file_) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        FileDescriptor fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd) continue;
        if (lockInterrupted(fd.get(), LOCK_SH | LOCK_NB) == 0) {
            ::unlink(path.c_str());  // no process holds it: its run ended without removing it
            continue;
        }
        if (errno != EWOULDBLOCK) continue;
        const std::string head = readFrom(fd.get(), 0, 512);
        live(fd.get(), head.substr(0, head.find('\n')));
    }
}

std::vector<std::string> RunRegistration::running() const {
    std::vector<std::string> names;
    forEachOther([&](int, const std::string& who) { names.push_back(who); });
    return names;
}

std::vector<std::string> RunRegistration::arrivals() {
    std::vector<std::string> names;
    if (!fd_) return names;
    const std::string text = readFrom(fd_.get(), read_, 1 << 20);
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    read_ += start;  // a line still being written is read next time
    return names;
}

}  // namespace tallyforge
