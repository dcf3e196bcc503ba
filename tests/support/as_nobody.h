#pragma once

// Runs a check as a real unprivileged user: root opens any file whatever its mode, so a test of
// what a user without the right sees runs `check` in a child that has dropped to "nobody" (uid
// and gid 65534, no groups, no capabilities) for good, and reads its answer through a pipe.

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <string>

namespace tallyforge::testing_support {

inline constexpr uid_t kNobody = 65534;

// The child's answer; "skip: ..." when it could not become nobody, another text when the child
// failed before answering.
inline std::string answerAsNobody(const std::function<std::string()>& check) {
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipe[0]);
        std::string answer;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            answer = "skip: could not become user 65534 (no CAP_SETUID here)";
        } else {
            answer = check();
        }
        const ssize_t written = ::write(pipe[1], answer.data(), answer.size());
        ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string answer;
    std::array<char, 512> buffer{};
    for (;;) {
        const ssize_t got = ::read(pipe[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the unprivileged child failed";
    return answer;
}

}  // namespace tallyforge::testing_support
