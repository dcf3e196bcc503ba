/*
 * Checks that ProcessRuntimeDirectory makes a private directory and names it in XDG_RUNTIME_DIR
 * when the variable is unset or empty, and leaves a named one alone. Each case sets the variable
 * first, then lets the object live in an inner block, so that the lines after the block see what
 * its destructor left.
 */
#include "platform/runtime_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "scoped_environment.h"

namespace tallyforge {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    const char* value;  // nullptr: unset
    bool makesOne;
};

class ProcessRuntimeDirectoryTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProcessRuntimeDirectoryTest, MakesAPrivateOneOnlyWhenNoneIsNamedAndRemovesIt) {
    const Case& c = GetParam();
    // Set before the object is built, because what it does depends on the variable's value.
    testing::ScopedEnvironment variable("XDG_RUNTIME_DIR", c.value);
    // Lives outside the block, so the path can still be checked once the object is gone.
    fs::path made;
    {
        ProcessRuntimeDirectory runtime;
        made = runtime.path();
        const char* now = std::getenv("XDG_RUNTIME_DIR");
        if (!c.makesOne) {
            EXPECT_TRUE(made.empty());
            ASSERT_NE(now, nullptr);
            EXPECT_STREQ(now, c.value);  // the session's own is left as it is
            return;
        }
        ASSERT_FALSE(made.empty());
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(fs::path(now), made);
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);  // Qt refuses a runtime directory others can read
        EXPECT_EQ(info.st_uid, ::getuid());
        // With a file inside, a plain rmdir would fail: the destructor has to remove the contents
        // too.
        std::FILE* file = std::fopen((made / "socket-like").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    EXPECT_FALSE(fs::exists(made)) << made;
    // Holds for the Empty case as well: the variable ends up unset, not set back to an empty
    // string.
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(, ProcessRuntimeDirectoryTest,
                         ::testing::Values(Case{"Unset", nullptr, true}, Case{"Empty", "", true},
                                           Case{"Named", "/run/user/4242", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge
