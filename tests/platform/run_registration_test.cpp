// Runs of separate processes find each other through the shared runtime folder: each side of an
// overlap learns of the other, a run whose process died is never taken for a live one, and the
// folder is refused where another user could have made it.
#include "platform/run_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/runtime_directory.h"
#include "platform/temp_directory.h"
#include "scoped_environment.h"

namespace tallyforge {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A real second process: it runs `body` with one pipe to report on and one to wait on, then
// ends with _exit, so nothing of this process's (its registrations, its locks) is touched.
class Child {
public:
    template <typename Body>
    explicit Child(Body body) {
        int report[2];
        int go[2];
        EXPECT_EQ(::pipe(report), 0);
        EXPECT_EQ(::pipe(go), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            ::close(go[1]);
            body(report[1], go[0]);
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(go[0]);
        report_ = report[0];
        go_ = go[1];
    }
    ~Child() {
        release();
        ::close(report_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The child's next line.
    std::string line() {
        std::string text;
        char c = 0;
        while (::read(report_, &c, 1) == 1 && c != '\n') text += c;
        return text;
    }
    // Lets the child go on to its end, and waits for it.
    void release() {
        if (pid_ <= 0) return;
        (void)!::write(go_, "x", 1);
        ::close(go_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

    static void say(int fd, const std::string& text) {
        (void)!::write(fd, (text + "\n").data(), text.size() + 1);
    }
    static void waitFor(int fd) {
        char c = 0;
        (void)!::read(fd, &c, 1);
    }

private:
    pid_t pid_ = -1;
    int report_ = -1;
    int go_ = -1;
};

std::string joined(const Names& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : "|") + name;
    return text;
}

// A scratch directory of the test's own, removed with everything in it.
ScratchDirectory makeScratch() {
    std::string pattern = (fs::temp_directory_path() / "tallyforge-registration-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return ScratchDirectory(pattern);
}

class RunRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = makeScratch();
        ASSERT_FALSE(scratch_.path().empty());
        folder = scratch_.path() / "shared";
    }
    ScratchDirectory scratch_;
    fs::path folder;
};

TEST_F(RunRegistrationTest, EachSideOfAnOverlapLearnsOfTheOtherAndLeavingClearsTheFolder) {
    auto first = RunRegistration::enter(folder, "the app, process 1");
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->running().empty());
    EXPECT_TRUE(first->arrivals().empty());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    Child child([&](int report, int go) {
        auto second = RunRegistration::enter(folder, "the runner, process 2");
        Child::say(report, second ? joined(second->running()) : "failed: " + second.error());
        Child::waitFor(go);
        Child::say(report, joined(second->arrivals()));
    });
    EXPECT_EQ(child.line(), "the app, process 1");                  // the newcomer sees the run going on
    EXPECT_EQ(joined(first->arrivals()), "the runner, process 2");  // and the earlier run hears of it
    EXPECT_TRUE(first->arrivals().empty()) << "each arrival is reported once";
    EXPECT_EQ(joined(first->running()), "the runner, process 2");
    child.release();

    EXPECT_TRUE(first->running().empty());
    first = RunRegistration::enter(folder, "again");  // the old one leaves as the new one takes its place
    ASSERT_TRUE(first);
    first = unexpected(std::string("gone"));
    EXPECT_FALSE(fs::exists(folder)) << "the last run leaves no folder behind";
}

// A process killed mid-run leaves its file, unlocked: it is no neighbour, and it is cleared.
TEST_F(RunRegistrationTest, ARunWhoseProcessDiedIsNotRunningAndItsFileGoes) {
    Child child([&](int report, int go) {
        auto dying = RunRegistration::enter(folder, "the runner, process 3");
        Child::say(report, dying ? dying->file().string() : "");
        Child::waitFor(go);
        ::_exit(0);  // no destructor: the file stays, its lock goes with the process
    });
    const fs::path left = child.line();
    ASSERT_FALSE(left.empty());
    {
        auto observer = RunRegistration::enter(folder, "observer");
        ASSERT_TRUE(observer);
        EXPECT_EQ(joined(observer->running()), "the runner, process 3");
        child.release();
        ASSERT_TRUE(fs::exists(left));
        EXPECT_TRUE(observer->running().empty());
        EXPECT_FALSE(fs::exists(left));
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RunRegistrationTest, ADescriptionIsOneLine) {
    auto first = RunRegistration::enter(folder, "first");
    ASSERT_TRUE(first);
    auto second = RunRegistration::enter(folder, "evil\nthe app, process 9");
    ASSERT_TRUE(second);
    EXPECT_EQ(joined(first->arrivals()), "evil the app, process 9");
}

struct RefusedCase {
    const char* name;
    void (*make)(const fs::path& folder);
    const char* says;
};

class RefusedFolderTest : public RunRegistrationTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFolderTest, IsNeverUsed) {
    GetParam().make(folder);
    const auto entered = RunRegistration::enter(folder, "the app, process 1");
    ASSERT_FALSE(entered);
    EXPECT_NE(entered.error().find(GetParam().says), std::string::npos) << entered.error();
    const auto locked = InstanceLock::take(folder, "app.lock");
    ASSERT_FALSE(locked);
    EXPECT_NE(locked.error().find(GetParam().says), std::string::npos) << locked.error();
}

INSTANTIATE_TEST_SUITE_P(
    , RefusedFolderTest,
    ::testing::Values(RefusedCase{"OpenToOthers", [](const fs::path& f) { ::mkdir(f.c_str(), 0755); },
                                  "open to other users"},
                      RefusedCase{"ALink",
                                  [](const fs::path& f) {
                                      fs::create_directory(f.parent_path() / "elsewhere");
                                      ::chmod((f.parent_path() / "elsewhere").c_str(), 0700);
                                      fs::create_directory_symlink(f.parent_path() / "elsewhere", f);
                                  },
                                  "is not a directory"},
                      RefusedCase{"AFile",
                                  [](const fs::path& f) {
                                      std::FILE* file = std::fopen(f.c_str(), "w");
                                      if (file) std::fclose(file);
                                  },
                                  "is not a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the app's one instance ----------------------------------------------------------------

TEST_F(RunRegistrationTest, OneInstanceHoldsTheLockUntilItsProcessEnds) {
    Child child([&](int report, int go) {
        auto held = InstanceLock::take(folder, "app.lock");
        Child::say(report, held && *held ? "held" : "not held");
        Child::waitFor(go);
        ::_exit(0);  // as a crash would: the kernel drops the lock
    });
    ASSERT_EQ(child.line(), "held");
    const auto refused = InstanceLock::take(folder, "app.lock");
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_FALSE(refused->has_value()) << "a second instance got the lock";
    EXPECT_EQ(InstanceLock::holder(folder, "app.lock"), child.pid());
    child.release();

    {
        auto taken = InstanceLock::take(folder, "app.lock");
        ASSERT_TRUE(taken) << taken.error();
        ASSERT_TRUE(taken->has_value()) << "the lock of a dead process is free";
        EXPECT_EQ(InstanceLock::holder(folder, "app.lock"), ::getpid());
        const auto again = InstanceLock::take(folder, "app.lock");  // another opening, same process
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->has_value());
    }
    EXPECT_FALSE(fs::exists(folder)) << "the instance leaves no folder behind";
}

// --- where the folder is ---------------------------------------------------------------------

TEST(SharedRuntimeDirectoryTest, IsTheSessionsOwnElseOneOfTheUsersInTheTemporaryDirectory) {
    {
        const testing::ScopedEnvironment session("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(sharedRuntimeDirectory(), fs::path("/run/user/4242/tallyforge"));
    }
    const ScratchDirectory scratch = makeScratch();
    ASSERT_FALSE(scratch.path().empty());
    const testing::ScopedEnvironment temporary("TMPDIR", scratch.path().c_str());
    const fs::path own = scratch.path() / ("tallyforge-" + std::to_string(::geteuid()));
    {
        const testing::ScopedEnvironment none("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(sharedRuntimeDirectory(), own);
    }
    {
        // The private one a process makes for Qt is its alone: never where others look.
        const testing::ScopedEnvironment none("XDG_RUNTIME_DIR", nullptr);
        const ProcessRuntimeDirectory runtime;
        ASSERT_FALSE(runtime.path().empty());
        EXPECT_EQ(sharedRuntimeDirectory(), own);
    }
}

}  // namespace
}  // namespace tallyforge
