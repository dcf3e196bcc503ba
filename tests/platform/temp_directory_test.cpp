/*
 * Checks the choice of a temporary directory, the creation of directories, the removal of trees
 * and the ownership held by ScratchDirectory, all on the real file system. Each test works below a
 * scratch directory of its own, which the fixture makes with the same functions that are under
 * test. One test also mounts a tmpfs there, and the fixture unmounts it before its members are
 * destroyed.
 */
#include "platform/temp_directory.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace tallyforge {
namespace {

namespace fs = std::filesystem;

class TempDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart, since
        // createScratchDirectory fails on a name that exists.
        auto made = createScratchDirectory(userTemporaryDirectory(),
                                           "tf-temp-directory-test-" + std::to_string(::getpid()));
        ASSERT_TRUE(made.has_value()) << made.error().description;
        root = std::move(*made);
    }
    // Runs before root is destroyed. A directory that is still a mount point cannot be removed, so
    // the mount has to go first; MNT_DETACH takes it out of the tree even if it is busy.
    void TearDown() override {
        if (mounted) ::umount2(mounted->c_str(), MNT_DETACH);
    }
    // A tmpfs below the test directory, or why there is none.
    std::optional<std::string> mountTmpfs(const fs::path& at) {
        // Does nothing if the directory exists already, as it does when the caller made it.
        fs::create_directory(at);
        // Mounting needs a privilege that an ordinary user lacks, so a failure is handed back as
        // text and the caller can skip.
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") != 0) return std::strerror(errno);
        // Set only after the mount succeeded, so TearDown never unmounts something that this
        // fixture did not mount.
        mounted = at;
        return std::nullopt;
    }
    fs::path path(const char* name) const { return root.path() / name; }

    ScratchDirectory root;
    std::optional<fs::path> mounted;
};

// var-tmp is never created: the function is expected to name it without asking whether it exists.
TEST_F(TempDirectoryTest, TakesAnAbsoluteTMPDIRElseTmpUnlessItLivesInMemory) {
    const fs::path tmp = path("tmp");
    const fs::path varTmp = path("var-tmp");
    fs::create_directory(tmp);
    struct Case {
        const char* tmpdir;
        fs::path expected;
    };
    // Only an absolute value is taken. Relative, empty and unset ones lead to tmp, provided the
    // test directory itself is not on a memory file system.
    for (const Case& c : {Case{"/somewhere/else", "/somewhere/else"}, Case{"relative/dir", tmp},
                          Case{"", tmp}, Case{nullptr, tmp}}) {
        EXPECT_EQ(userTemporaryDirectory(c.tmpdir, tmp, varTmp), c.expected)
            << (c.tmpdir ? c.tmpdir : "(unset)");
    }
    // A directory that does not exist is not taken for one in memory, so it is returned as it is.
    EXPECT_EQ(userTemporaryDirectory(nullptr, path("missing"), varTmp), path("missing"));

    // Comes last because a skip ends the test; the checks above need no privilege and have run by
    // then.
    if (auto why = mountTmpfs(tmp)) GTEST_SKIP() << "cannot mount tmpfs: " << *why;
    EXPECT_TRUE(onMemoryFilesystem(tmp));
    EXPECT_EQ(userTemporaryDirectory(nullptr, tmp, varTmp), varTmp);
    // An absolute TMPDIR wins even while tmp is in memory.
    EXPECT_EQ(userTemporaryDirectory("/abs", tmp, varTmp), "/abs");
}

TEST_F(TempDirectoryTest, CreatesMissingParentsAndAcceptsExistingDirectories) {
    const fs::path deep = path("a") / "b" / "c";
    ASSERT_TRUE(createDirectories(deep).has_value());
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(createDirectories(deep).has_value()) << "an existing directory is fine";
    fs::create_directory_symlink(path("a"), path("link"));
    EXPECT_TRUE(createDirectories(path("link") / "d").has_value()) << "so is a link to one";
    EXPECT_TRUE(fs::is_directory(path("a") / "d"));

    std::ofstream(path("file")) << "x";
    // The error names the component that is in the way, the file, and not the longer path that was
    // asked for.
    auto blocked = createDirectories(path("file") / "sub");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error(), (PosixError{ENOTDIR, "create directory \"" + path("file").string() +
                                                        "\" failed: Not a directory"}));
}

// The holder removes its directory at the end, so adopting an existing one would delete what
// somebody else put there.
TEST_F(TempDirectoryTest, ScratchDirectoryRefusesToAdoptAnExistingOne) {
    fs::create_directory(path("taken"));
    auto again = createScratchDirectory(root.path(), "taken");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().code, EEXIST);
}

TEST_F(TempDirectoryTest, RemovingATreeNeverFollowsLinks) {
    const fs::path outside = path("outside");
    fs::create_directories(outside / "inner");
    std::ofstream(outside / "inner" / "precious") << "keep";
    std::ofstream(path("outside-file")) << "keep";

    const fs::path tree = path("tree");
    fs::create_directories(tree / "sub" / "deeper");
    std::ofstream(tree / "sub" / "deeper" / "data.bin") << "data";
    std::ofstream(tree / "top.bin") << "data";
    // The links cover a directory at the top and further down, a file, and a target that does not
    // exist. The links have to go, and what they point to has to stay.
    fs::create_directory_symlink(outside, tree / "to-directory");
    fs::create_directory_symlink(outside, tree / "sub" / "nested-link");
    fs::create_symlink(path("outside-file"), tree / "to-file");
    fs::create_symlink(path("nowhere"), tree / "dangling");

    EXPECT_TRUE(removeTree(tree));
    // symlink_status looks at the entry itself. Plain exists follows links and would report a
    // leftover dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside / "inner" / "precious"));
    EXPECT_TRUE(fs::exists(path("outside-file")));

    // A link given as the tree itself goes, its target stays.
    fs::create_directory_symlink(outside, path("top-link"));
    EXPECT_TRUE(removeTree(path("top-link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("top-link"))));
    EXPECT_TRUE(fs::exists(outside / "inner" / "precious"));

    // Nothing to remove counts as success.
    EXPECT_TRUE(removeTree(path("never-existed")));
}

TEST_F(TempDirectoryTest, ScratchDirectoryHolderRemovesOnceAndMovesOwnership) {
    fs::path kept;
    {
        auto made = createScratchDirectory(root.path(), "scratch");
        ASSERT_TRUE(made.has_value());
        std::ofstream(made->path() / "file") << "x";
        ScratchDirectory owner = std::move(*made);
        // The moved-from holder has an empty path, so only owner is left to remove the directory.
        EXPECT_TRUE(made->path().empty());
        // Through the reference both sides are the same object, without the literal self-move that
        // compilers warn about. An assignment that first removed its own directory would fail the
        // check below.
        auto& alias = owner;
        owner = std::move(alias);
        EXPECT_TRUE(fs::exists(owner.path())) << "self-move keeps the directory";
        kept = owner.path();
    }
    EXPECT_FALSE(fs::exists(kept));

    auto released = createScratchDirectory(root.path(), "released");
    ASSERT_TRUE(released.has_value());
    // After release the holder no longer owns the directory, but root still removes it with the
    // rest. The local variable hides the fixture's path() from here on.
    const fs::path path = released->release();
    // Assigning a new holder would remove a directory that the old one still owned, so its
    // survival proves the release.
    released = ScratchDirectory();
    EXPECT_TRUE(fs::is_directory(path));
}

}  // namespace
}  // namespace tallyforge
