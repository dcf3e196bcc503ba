#pragma once

// A scratch folder's path for the running test, directly in the temporary directory: the name of
// a parameterised test holds "/", which would nest the folder and leave its parent behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace tallyforge::testing {

inline std::filesystem::path scratchPath(const std::string& prefix) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-" + name);
}

}  // namespace tallyforge::testing
