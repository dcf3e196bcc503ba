/*
 * Starts a program with its standard output on a pipe, collects that output until a deadline and
 * returns it only if the program exits with code 0. take() uses the child up, so a second call
 * gives nothing. Timeouts, destruction and move assignment share stop(), which closes the pipe,
 * then kills and reaps the child.
 */
#include "platform/child_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_descriptor.h"

extern char** environ;

namespace tallyforge {

namespace {

// Reaps `pid`, retrying on EINTR; gives the wait status or -1.
int reap(int pid) noexcept {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

ChildOutput::ChildOutput(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return;
    int ends[2];
    // Both ends close at exec in the child; the copy that dup2 makes on standard output does not
    // inherit the flag and stays open.
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return;
    pid_ = pid;
    // Only the read end is kept: a write end still open in the parent would keep read() from ever
    // reporting end of file.
    output_ = readEnd.release();
}

ChildOutput::~ChildOutput() {
    stop();
}

ChildOutput::ChildOutput(ChildOutput&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::exchange(other.output_, -1)) {}

ChildOutput& ChildOutput::operator=(ChildOutput&& other) noexcept {
    if (this != &other) {
        stop();
        pid_ = std::exchange(other.pid_, -1);
        output_ = std::exchange(other.output_, -1);
    }
    return *this;
}

void ChildOutput::stop() noexcept {
    if (output_ >= 0) ::close(std::exchange(output_, -1));
    if (pid_ > 0) {
        // Killed first, because the blocking wait in reap() would otherwise last as long as the
        // child runs.
        kill(pid_, SIGKILL);
        reap(std::exchange(pid_, -1));
    }
}

std::optional<std::string> ChildOutput::take(std::chrono::milliseconds limit, std::size_t maxBytes) {
    if (pid_ <= 0 || output_ < 0) return std::nullopt;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    std::string text;
    bool closed = false;
    while (!closed) {
        // Recomputed on each pass, so a child that trickles output cannot extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd entry{output_, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[1024];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            closed = got == 0;
            if (!closed) break;
        } else if (text.size() < maxBytes) {
            // Bytes beyond `maxBytes` are still read but dropped, so the child does not block on a
            // full pipe; the text is cut without an error.
            text.append(buffer, std::min(static_cast<std::size_t>(got), maxBytes - text.size()));
        }
    }
    if (!closed) {
        stop();
        return std::nullopt;
    }
    ::close(std::exchange(output_, -1));
    // The output is closed; the exit follows at once in a program that behaves (a program that
    // closed its output and went on is stopped, as on a timeout).
    int status = -1;
    for (;;) {
        // Polls without blocking, so the deadline also covers a child that closed its output but
        // keeps running.
        const int done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (done < 0 && errno != EINTR) {
            status = -1;
            break;
        }
        if (Clock::now() >= deadline) {
            stop();
            return std::nullopt;
        }
        usleep(1000);
    }
    // The child is already reaped; forgetting the pid keeps stop() from signalling a process that
    // has since been given the same number.
    pid_ = -1;
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace tallyforge
