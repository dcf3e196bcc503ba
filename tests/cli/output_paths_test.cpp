/*
 * Exercises the check of an output path and the atomic file write against real directories, links
 * and mounts. The fixture gives a test a fresh directory, where it lays out what the case needs,
 * calls outputPathProblem or writeFileAtomically and compares the returned text; an empty optional
 * means success. After a write the tests also look at the contents, the permissions and the names
 * left behind. Two cases depend on who runs them: the read-only one forks when run as root, and
 * the full-volume one is skipped where mounting fails.
 */
#include "cli/output_paths.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tallyforge::cli {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A directory of its own per test, searchable by everyone so a dropped-privilege child can use it.
class OutputPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tallyforge-output-XXXXXX").string();
        // mkdtemp fills in the X's inside `pattern` itself, so the string holds the real name
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = pattern;
        // mkdtemp makes the directory 0700; 0755 lets the child that became nobody reach `locked`
        // inside it.
        fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override {
        std::error_code ignored;
        // `locked` may still be 0555, and without write permission on it an ordinary user could
        // not delete a file left inside. Where a test made no such directory, the error is
        // dropped.
        fs::permissions(base / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(base, ignored);
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(base))
            names.push_back(entry.path().filename().string());
        // directory_iterator promises no order, so the names are sorted to compare with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path base;
};

struct PathCase {
    const char* name;
    OutputKind kind;
    std::string path;  // "@" stands for the test's directory
    std::optional<std::string> problem;
};

class OutputPathCheckTest : public OutputPathTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(OutputPathCheckTest, RefusesWhatCannotTakeTheOutput) {
    const PathCase& c = GetParam();
    std::ofstream(base / "existing.json") << "{}";
    fs::create_directory(base / "folder");
    std::string path = c.path;
    // Paths with no @, such as - or /dev/null, go through unchanged; @/folder/ keeps its trailing
    // slash.
    if (const auto at = path.find('@'); at != std::string::npos) path.replace(at, 1, base.string());
    EXPECT_EQ(outputPathProblem(path, c.kind), c.problem) << path;
}

// The verdict on a path can change with the kind: @/folder is refused as a file and accepted as a
// directory, @/existing.json the other way round. `name` becomes the test's suffix, so it must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPathCheckTest,
    ::testing::Values(
        PathCase{"standardOutput", OutputKind::file, "-", std::nullopt},
        PathCase{"newFile", OutputKind::file, "@/report.json", std::nullopt},
        PathCase{"existingFile", OutputKind::file, "@/existing.json", std::nullopt},
        PathCase{"theRootDirectory", OutputKind::file, "/", "Is a directory"},
        PathCase{"aDirectory", OutputKind::file, "@/folder", "Is a directory"},
        PathCase{"aDirectoryWithSlash", OutputKind::file, "@/folder/", "Is a directory"},
        PathCase{"missingParent", OutputKind::file, "@/missing/report.json", "No such file or directory"},
        PathCase{"parentIsAFile", OutputKind::file, "@/existing.json/report.json", "Not a directory"},
        PathCase{"aDevice", OutputKind::file, "/dev/null", "not a regular file (use - for standard output)"},
        PathCase{"empty", OutputKind::file, "", "No such file or directory"},
        PathCase{"existingDirectory", OutputKind::directory, "@/folder", std::nullopt},
        PathCase{"newDirectory", OutputKind::directory, "@/cards", std::nullopt},
        PathCase{"directoryIsAFile", OutputKind::directory, "@/existing.json", "Not a directory"},
        PathCase{"directoryParentMissing", OutputKind::directory, "@/missing/cards",
                 "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// As root every permission check passes, so the read-only case is played by a child that has
// given up root for the nobody user; as anyone else it is checked directly.
TEST_F(OutputPathTest, ARefusalForAReadOnlyDirectory) {
    const fs::path locked = base / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // True when both are refused: a new file inside the directory, and the directory itself as an
    // output directory.
    const auto check = [&] {
        return outputPathProblem((locked / "report.json").string(), OutputKind::file) ==
                   std::optional<std::string>("Permission denied") &&
               outputPathProblem(locked.string(), OutputKind::directory) ==
                   std::optional<std::string>("Permission denied");
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit on either path, so it neither returns into the test runner nor
    // runs TearDown on the directory the parent still uses.
    if (child == 0) {
        const gid_t nobody = 65534;
        // The user goes last: once setuid has given up root, the process may no longer change its
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 3 is kept apart from 1 so that a failure to become nobody does not read as a path wrongly
    // accepted.
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the read-only directory was not refused";
}

TEST_F(OutputPathTest, WritesTheWholeFileAndLeavesNoTemporaryFile) {
    const fs::path target = base / "report.json";
    EXPECT_EQ(writeFileAtomically(target.string(), "{\"a\": 1}\n"), std::nullopt);
    EXPECT_EQ(contents(target), "{\"a\": 1}\n");
    EXPECT_EQ(
        (fs::status(target).permissions() & fs::perms::all),
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    // A replaced file keeps its permissions.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    // The file is now 0600, unlike the 0644 a new one gets above, so a replacement that took the
    // default would show.
    EXPECT_EQ(writeFileAtomically(target.string(), "second"), std::nullopt);
    EXPECT_EQ(contents(target), "second");
    EXPECT_EQ((fs::status(target).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries(), std::vector<std::string>{"report.json"});
}

TEST_F(OutputPathTest, ASymbolicLinkHasItsTargetReplaced) {
    std::ofstream(base / "real.json") << "old";
    fs::create_symlink(base / "real.json", base / "link.json");
    EXPECT_EQ(writeFileAtomically((base / "link.json").string(), "new"), std::nullopt);
    // is_symlink does not follow the link, so this fails if the write put a regular file in the
    // link's place.
    EXPECT_TRUE(fs::is_symlink(base / "link.json"));
    EXPECT_EQ(contents(base / "real.json"), "new");
}

TEST_F(OutputPathTest, AFailedWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
    // A volume too small for the new text: the write fails after the temporary file exists.
    const fs::path volume = base / "small";
    fs::create_directory(volume);
    if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    std::ofstream(volume / "report.json") << "old";
    // 1 MiB of text against a 64 KiB volume. The checks that follow are EXPECTs, which do not
    // return on failure, so the unmount at the end is still reached.
    const auto problem = writeFileAtomically((volume / "report.json").string(), std::string(1 << 20, 'x'));
    EXPECT_EQ(problem, std::optional<std::string>("No space left on device"));
    EXPECT_EQ(contents(volume / "report.json"), "old");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(volume))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"report.json"});
    ::umount2(volume.c_str(), MNT_DETACH);
}

TEST_F(OutputPathTest, AnUnsuitablePathIsNotWrittenAtAll) {
    EXPECT_EQ(writeFileAtomically(base.string(), "x"), std::optional<std::string>("Is a directory"));
    EXPECT_EQ(writeFileAtomically((base / "missing" / "r.json").string(), "x"),
              std::optional<std::string>("No such file or directory"));
    // Also shows that the missing parent was not created on the way.
    EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace tallyforge::cli
