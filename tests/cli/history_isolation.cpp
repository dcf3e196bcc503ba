// Every runner this test program starts keeps its runs in a history of the program's own, never
// in the user's: TALLYFORGE_HISTORY points into a directory removed at the end. A test that
// wants another history gives its child its own TALLYFORGE_HISTORY, which comes first.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

class PrivateHistory : public ::testing::Environment {
public:
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("tallyforge-cli-test-history-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory_);
        ::setenv("TALLYFORGE_HISTORY", (directory_ / "history.sqlite3").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

private:
    std::filesystem::path directory_;
};

const auto* const kPrivateHistory = ::testing::AddGlobalTestEnvironment(new PrivateHistory);

}  // namespace
