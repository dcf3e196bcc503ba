/*
 * Runs real shell commands through ChildOutput and checks what take hands back: the text the
 * program wrote to standard output, or nothing. A test builds the child from an argument list,
 * calls take with a time limit, and then asks noChildLeft whether the process was collected. That
 * check looks at the whole test process, so a child still running after one test also fails a
 * later check.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>

#include "platform/child_output.h"

namespace tallyforge {
namespace {

using namespace std::chrono_literals;

// No child of this process is left running or unreaped.
bool noChildLeft() {
    errno = 0;
    // With WNOHANG, waitpid gives 0 while a child still runs and a pid when it reaps a finished
    // one, so ECHILD is the one answer that means there are none.
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(ChildOutputTest, GivesWhatAProgramPrintedWhenItExitsWell) {
    ChildOutput child({"/bin/sh", "-c", "printf 'llvmpipe (LLVM 15)\\n'; printf 'noise' >&2"});
    EXPECT_EQ(child.take(10s), "llvmpipe (LLVM 15)\n");
    EXPECT_FALSE(child.take(10s).has_value()) << "the output is taken once";
    EXPECT_TRUE(noChildLeft());
}

TEST(ChildOutputTest, NothingFromAFailureACrashOrAMissingProgram) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"exit status 3", {"/bin/sh", "-c", "echo half; exit 3"}},
        {"killed by a signal", {"/bin/sh", "-c", "echo half; kill -SEGV $$"}},
        {"no such program", {"/nonexistent/program"}},
        {"no arguments", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildOutput child(c.arguments);
        EXPECT_FALSE(child.take(10s).has_value());
        EXPECT_TRUE(noChildLeft());
    }
}

TEST(ChildOutputTest, AProgramThatOutstaysItsLimitIsStoppedAndReaped) {
    const auto start = std::chrono::steady_clock::now();
    {
        // Closing its output does not count as done: the program must also exit.
        ChildOutput silent({"/bin/sh", "-c", "exec sleep 30"});
        EXPECT_FALSE(silent.take(200ms).has_value());
        // The reader sees end of file at once here, while the shell itself stays for 30 seconds.
        ChildOutput closedButStaying({"/bin/sh", "-c", "exec >&-; sleep 30"});
        EXPECT_FALSE(closedButStaying.take(200ms).has_value());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(noChildLeft());
}

TEST(ChildOutputTest, OutputIsCutAtTheLimitAndAChildNotWaitedForGoesWithItsOwner) {
    ChildOutput chatty({"/bin/sh", "-c", "head -c 100000 /dev/zero | tr '\\0' x"});
    const auto text = chatty.take(10s, 64);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, std::string(64, 'x'));
    {
        ChildOutput never({"/bin/sh", "-c", "exec sleep 30"});
        ChildOutput moved = std::move(never);
    }
    // chatty is still in scope, so its process must already have been reaped by take, not by its
    // destructor.
    EXPECT_TRUE(noChildLeft());
}

}  // namespace
}  // namespace tallyforge
