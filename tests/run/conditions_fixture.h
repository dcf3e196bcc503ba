#pragma once

// A writable copy of one of the conditions probe's fixture trees, whose counters a test moves
// while a benchmark runs; removed afterwards.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/temp_directory.h"
#include "probes/conditions_probe.h"

namespace tallyforge::testing {

class FixtureCopy {
public:
    explicit FixtureCopy(const std::string& name)
        : root_(std::filesystem::temp_directory_path() /
                ("tallyforge-conditions-" + std::to_string(::getpid()) + "-" + name)) {
        removeTree(root_);
        std::filesystem::copy(
            std::filesystem::path(TALLYFORGE_TEST_DATA_DIR) / "../probes/fixtures/conditions" / name, root_,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    }
    ~FixtureCopy() { removeTree(root_); }
    FixtureCopy(const FixtureCopy&) = delete;
    FixtureCopy& operator=(const FixtureCopy&) = delete;

    void write(const std::string& relative, const std::string& text) const {
        std::ofstream(root_ / relative, std::ios::trunc) << text;
    }
    ConditionsProbe probe() const { return ConditionsProbe(root_.string()); }

private:
    std::filesystem::path root_;
};

}  // namespace tallyforge::testing
