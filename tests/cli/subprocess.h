#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace tallyforge::testing {

struct ProcessResult {
    int exitCode = -1;  // 128 + signal when killed by one
    std::string out;
    std::string err;
};

// What a watch does next: send the child a signal (0: none) and/or write to its standard input.
struct ProcessStep {
    int signal = 0;
    std::string input;
};

namespace detail {

// The one implementation of both forms below. With `withInput` the child's standard input is a
// socket the watch writes to (a socket, so a child that is gone cannot raise SIGPIPE here);
// without, it inherits this process's. The watch is no longer asked once it sent a signal.
inline ProcessResult runWatched(
    const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
    const std::function<ProcessStep(const std::string&, const std::string&)>& watch,
    std::chrono::seconds timeout, bool withInput) {
    int outPipe[2];
    int errPipe[2];
    int inSocket[2] = {-1, -1};
    ProcessResult result;
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;
    if (withInput && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inSocket) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (withInput) posix_spawn_file_actions_adddup2(&actions, inSocket[1], 0);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (withInput) close(inSocket[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        if (withInput) close(inSocket[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool signalled = false;
    const auto ask = [&] {
        if (!watch || signalled) return;
        const ProcessStep step = watch(result.out, result.err);
        if (!step.input.empty() && inSocket[0] >= 0)
            (void)send(inSocket[0], step.input.data(), step.input.size(), MSG_NOSIGNAL);
        if (step.signal != 0) {
            kill(pid, step.signal);
            signalled = true;
        }
    };
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, 50) <= 0) {
            ask();
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            ask();
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    if (inSocket[0] >= 0) close(inSocket[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace detail

// Runs `arguments` with `extraEnvironment` added, capturing both streams. `watch` sees the
// output so far each time more arrives (stdout, stderr) and may send the child a signal by
// returning it (0: none); it is also asked every 50 ms while the child is quiet. The child is
// killed after `timeout`.
inline ProcessResult runProcess(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& extraEnvironment = {},
                                const std::function<int(const std::string&, const std::string&)>& watch = {},
                                std::chrono::seconds timeout = std::chrono::seconds(240)) {
    std::function<ProcessStep(const std::string&, const std::string&)> stepWatch;
    if (watch)
        stepWatch = [&watch](const std::string& out, const std::string& err) {
            return ProcessStep{watch(out, err), {}};
        };
    return detail::runWatched(arguments, extraEnvironment, stepWatch, timeout, false);
}

// The same with the child's standard input fed by the watch: each step's `input` is written as
// it is returned, and the watch goes on being asked until it sends a signal.
inline ProcessResult runProcessWithInput(
    const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
    const std::function<ProcessStep(const std::string&, const std::string&)>& watch,
    std::chrono::seconds timeout = std::chrono::seconds(240)) {
    return detail::runWatched(arguments, extraEnvironment, watch, timeout, true);
}

}  // namespace tallyforge::testing
