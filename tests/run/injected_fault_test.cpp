/*
 * Runs changeOneByteOfFile on real files in a fresh temporary folder, comparing full contents read
 * before and after the call, and checks that it returns false when there is no byte to change.
 */
#include "run/injected_fault.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tallyforge {
namespace {

// A folder of the test's own, gone afterwards.
class FaultFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing XXXXXX in place, so it needs this writable string, which
        // afterwards holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "tallyforge-seam-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Reached only once the directory exists; if mkdtemp fails, the assertion returns first
        // and folder stays empty.
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path write(const std::string& name, std::size_t size) const {
        auto path = folder / name;
        std::ofstream out(path, std::ios::binary);
        // Values cycle through 0 to 250, so neighbouring bytes always differ.
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i % 251));
        return path;
    }
    static std::vector<char> read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder;
};

// Exactly one byte changes, in the middle, and the file keeps its size: the read-back must find
// it and name the block that holds it.
TEST_F(FaultFolder, ChangesOneByteInTheMiddleOfTheFile) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{4097}, std::size_t{1} << 20}) {
        const auto path = write("file-" + std::to_string(size), size);
        const std::vector<char> before = read(path);
        ASSERT_TRUE(changeOneByteOfFile(path)) << size;
        const std::vector<char> after = read(path);
        // Must stop the test on a mismatch, since the loop below indexes both vectors up to size.
        ASSERT_EQ(after.size(), before.size());
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < size; ++i) {
            if (after[i] != before[i]) changed.push_back(i);
        }
        // Integer division picks the offset: 1 gives 0, 4097 gives 2048, 1048576 gives 524288.
        EXPECT_EQ(changed, std::vector<std::size_t>{size / 2}) << size;
    }
}

TEST_F(FaultFolder, AMissingOrEmptyFileIsNotChanged) {
    EXPECT_FALSE(changeOneByteOfFile(folder / "absent"));
    const auto empty = write("empty", 0);
    EXPECT_FALSE(changeOneByteOfFile(empty));
    EXPECT_EQ(std::filesystem::file_size(empty), 0U);
}

}  // namespace
}  // namespace tallyforge
