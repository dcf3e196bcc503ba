#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tallyforge {

// A program started now whose standard output is read later: start it early, do other work,
// then take its output. Standard input and error are /dev/null. The program is stopped
// (SIGKILL) and reaped when the wait runs out or the object goes away first, so no child
// outlives its owner. Move-only.
class ChildOutput {
public:
    // `arguments[0]` is the program's path (no PATH search). A program that cannot be started
    // gives an object whose take() is none.
    explicit ChildOutput(const std::vector<std::string>& arguments);
    ~ChildOutput();
    ChildOutput(ChildOutput&& other) noexcept;
    ChildOutput& operator=(ChildOutput&& other) noexcept;
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;

    // Waits up to `limit` for the program to close its output and exit, then gives what it
    // printed (at most `maxBytes`), or none when it did not exit with status 0 in time. Once.
    std::optional<std::string> take(std::chrono::milliseconds limit, std::size_t maxBytes = 4096);

private:
    void stop() noexcept;
    int pid_ = -1;
    int output_ = -1;
};

}  // namespace tallyforge
